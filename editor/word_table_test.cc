#include "editor/word_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "process/memory.h"
#include "tests/end_of_program.h"
#include "tests/fixed_clock.h"
#include "tests/scripted_keyboard.h"

namespace wordkit::editor {
namespace {

using testing::Ended;
using testing::EndOf;

// A memory probe that grants blocks up to a fixed size.
class LimitedMemory : public MemoryProbe {
 public:
  explicit LimitedMemory(std::size_t largestBlock) : largestBlock_(largestBlock) {}
  bool CanReserve(std::size_t bytes) override { return bytes <= largestBlock_; }

 private:
  std::size_t largestBlock_;
};

// The screen rows from the top down to the last one written.
std::vector<std::string> Rows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenRows; ++r) rows.push_back(screen.RowText(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

struct ConsoleTest : ::testing::Test {
  Screen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  Console console{screen, keys, clock};
};

struct WordTableTest : ::testing::Test {
  WordTableTest() { EXPECT_TRUE(table.Reserve()); }
  // Empties the table and fills it with `words` from position 1, as a load
  // does.
  void Load(const std::vector<std::string>& words) {
    table.Clear();
    for (const std::string& word : words) table.AppendWord(word);
  }
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    for (std::int32_t i = 1; i <= table.WordCount(); ++i)
      words.emplace_back(table.WordAt(i).Text());
    return words;
  }
  WordPlace Find(const std::string& word) const {
    return table.FindWord(1, table.WordCount(), DictWord(word));
  }

  WordTable table;
};

// Three-letter words "aaa", "aab", ... in order.
std::string NumberedWord(int n, const std::string& prefix = "") {
  std::string word = prefix;
  word += static_cast<char>('a' + n / 676);
  word += static_cast<char>('a' + n / 26 % 26);
  word += static_cast<char>('a' + n % 26);
  return word;
}

std::vector<std::string> NumberedWords(int count, const std::string& prefix = "") {
  std::vector<std::string> words;
  for (int n = 0; n < count; ++n) words.push_back(NumberedWord(n, prefix));
  return words;
}

using ReservationTest = ConsoleTest;

TEST_F(ReservationTest, ReserveAndRelease) {
  LimitedMemory memory(kMinFreeMemory);  // exactly enough
  WordTable table = ReserveWordTable(console, memory);
  EXPECT_TRUE(table.Reserved());
  EXPECT_EQ(table.WordCount(), 0);
  ReleaseWordTable(console, table);
  EXPECT_FALSE(table.Reserved());
  EXPECT_EQ(Rows(screen), (std::vector<std::string>{"Wait... reserving dynamic memory",
                                                    "Wait... releasing dynamic memory"}));
  EXPECT_EQ(screen.Bells(), 0);
}

TEST_F(ReservationTest, OutOfMemoryEndsBeforeReserving) {
  LimitedMemory memory(kMinFreeMemory - 1);
  EXPECT_THAT(EndOf([&] { ReserveWordTable(console, memory); }), Ended(0, ""))
      << "the program went on";
  EXPECT_EQ(Rows(screen), std::vector<std::string>{"OUT OF MEMORY"});
  EXPECT_EQ(screen.Bells(), 1);
}

TEST_F(ReservationTest, MovedTableKeepsItsWords) {
  // The editor's state takes the table that the reservation hands back.
  LimitedMemory memory(kMinFreeMemory);
  WordTable reserved = ReserveWordTable(console, memory);
  reserved.InsertWordAfter(DictWord("cat"), 0);
  reserved.InsertWordAfter(DictWord("bee"), 0);
  WordTable table;
  table = std::move(reserved);
  EXPECT_EQ(table.WordCount(), 2);
  EXPECT_EQ(table.WordAt(1).Text(), "bee");
  EXPECT_EQ(table.WordAt(2).Text(), "cat");
}

TEST_F(WordTableTest, FindWordInEmptyTable) {
  const WordPlace place = table.FindWord(1, 0, DictWord("bee"));
  EXPECT_FALSE(place.found);
  EXPECT_EQ(place.position, 0);
}

TEST_F(WordTableTest, FindWordPositions) {
  struct Case {
    std::string word;
    bool found;
    std::int32_t position;
  } cases[] = {
      {"cat", true, 2},    // in the middle
      {"bee", true, 1},    // first
      {"dog", true, 3},    // last
      {"ant", false, 0},   // before all words
      {"cow", false, 2},   // between cat and dog
      {"eel", false, 3},   // after all words
      {"ca", false, 1},    // a prefix comes before its extension
      {"cats", false, 2},  // an extension after its prefix
      {"", false, 0},      // the empty word is smallest
  };
  // The same answers whether the free cells lie behind the words (as after
  // a load), in front of them, or between them.
  const std::vector<std::pair<const char*, std::function<void()>>> layouts = {
      {"loaded",
       [&] {
         Load({"bee", "cat", "dog"});
       }},
      {"entered back to front",
       [&] {
         Load({});
         for (const char* word : {"dog", "cat", "bee"}) table.InsertWordAfter(DictWord(word), 0);
       }},
      {"entered in the middle",
       [&] {
         Load({"bee", "dog"});
         table.InsertWordAfter(DictWord("cat"), 1);
       }},
  };
  for (const auto& [layout, fill] : layouts) {
    fill();
    for (const Case& c : cases) {
      const WordPlace place = Find(c.word);
      EXPECT_EQ(place.found, c.found) << layout << ": " << c.word;
      EXPECT_EQ(place.position, c.position) << layout << ": " << c.word;
    }
  }
}

TEST_F(WordTableTest, SearchComparesOnlySixteenLetters) {
  Load({"abcdefghijklmnop", "abcdefghijklmnoq"});
  // As a whole text "...mnopz" would sort between the two words.
  const WordPlace place = Find("abcdefghijklmnopzzzz");
  EXPECT_TRUE(place.found);
  EXPECT_EQ(place.position, 1);
}

TEST_F(WordTableTest, SearchOfAnUnorderedTableHalvesAsEver) {
  // A load without checks keeps a file's lines in the file's order. Where
  // a word then lands depends on the middles the search looks at, so they
  // must not change: a search that found the first word equal to or above
  // the one sought would find "dog" at 1 here.
  Load({"dog", "cat", "bee"});
  EXPECT_FALSE(Find("dog").found);
  EXPECT_EQ(Find("dog").position, 3);
  EXPECT_EQ(Find("ant").position, 0);
  // The same with the free cells moved in front of the last word.
  table.InsertWordAfter(DictWord("ant"), 2);
  EXPECT_EQ(Words(), (std::vector<std::string>{"dog", "cat", "ant", "bee"}));
  EXPECT_FALSE(Find("dog").found);
  EXPECT_EQ(Find("dog").position, 4);
  EXPECT_TRUE(Find("cat").found);
  EXPECT_EQ(Find("cat").position, 2);
}

TEST_F(WordTableTest, InsertWordAfter) {
  struct Case {
    std::vector<std::string> before;
    std::string word;
    std::int32_t after;
    std::vector<std::string> result;
  } cases[] = {
      {{}, "bee", 0, {"bee"}},                                          // the only word
      {{"bee", "cat", "dog"}, "cow", 2, {"bee", "cat", "cow", "dog"}},  // in the middle
      {{"bee", "cat", "dog"}, "ant", 0, {"ant", "bee", "cat", "dog"}},  // at the front
      {{"bee", "cat", "dog"}, "eel", 3, {"bee", "cat", "dog", "eel"}},  // at the end
  };
  for (const Case& c : cases) {
    Load(c.before);
    table.InsertWordAfter(DictWord(c.word), c.after);
    EXPECT_EQ(Words(), c.result) << c.word;
  }
}

TEST_F(WordTableTest, RemoveWordAt) {
  struct Case {
    std::vector<std::string> before;
    std::int32_t position;
    std::vector<std::string> result;
  } cases[] = {
      {{"bee", "cat", "dog"}, 1, {"cat", "dog"}},  // the first word
      {{"bee", "cat", "dog"}, 2, {"bee", "dog"}},  // in the middle
      {{"bee", "cat", "dog"}, 3, {"bee", "cat"}},  // the last word
      {{"bee"}, 1, {}},                            // the only word
  };
  for (const Case& c : cases) {
    Load(c.before);
    // The word comes back whole although its cell is given up.
    EXPECT_EQ(table.RemoveWordAt(c.position).Text(),
              c.before[static_cast<std::size_t>(c.position - 1)]);
    EXPECT_EQ(Words(), c.result) << c.position;
  }
}

TEST_F(WordTableTest, FullTable) {
  const std::vector<std::string> words = NumberedWords(MaxWords);
  Load(words);
  ASSERT_EQ(table.WordCount(), MaxWords);
  for (std::int32_t i = 1; i <= MaxWords; ++i) {
    const std::string& word = words[static_cast<std::size_t>(i - 1)];
    WordPlace place = Find(word);
    ASSERT_TRUE(place.found) << word;
    ASSERT_EQ(place.position, i) << word;
    // Just behind the word: not found, belongs right after it.
    place = Find(word + "a");
    ASSERT_FALSE(place.found) << word;
    ASSERT_EQ(place.position, i) << word;
  }
}

TEST_F(WordTableTest, InsertAtFrontOfNearlyFullTable) {
  std::vector<std::string> words = NumberedWords(MaxWords - 1, "b");
  Load(words);
  const WordPlace place = Find("a");
  ASSERT_FALSE(place.found);
  ASSERT_EQ(place.position, 0);
  table.InsertWordAfter(DictWord("a"), place.position);
  EXPECT_EQ(table.WordCount(), MaxWords);
  words.insert(words.begin(), "a");
  EXPECT_EQ(Words(), words);

  // And out again from the front.
  EXPECT_EQ(table.RemoveWordAt(1).Text(), "a");
  words.erase(words.begin());
  EXPECT_EQ(table.WordCount(), MaxWords - 1);
  EXPECT_EQ(Words(), words);
}

// One step of a sequence: a word to enter, or one to delete, the way the
// entering and deleting dialogue does it, by a search and then an insertion
// at the place found or a removal of the word found.
struct Step {
  bool enter;
  std::string word;
};

std::vector<Step> Entering(const std::vector<std::string>& words) {
  std::vector<Step> steps;
  for (const std::string& word : words) steps.push_back({true, word});
  return steps;
}
std::vector<Step> Deleting(const std::vector<std::string>& words) {
  std::vector<Step> steps;
  for (const std::string& word : words) steps.push_back({false, word});
  return steps;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::string> Reversed(std::vector<std::string> words) {
  std::reverse(words.begin(), words.end());
  return words;
}
// The words in a fixed scrambled order.
std::vector<std::string> Scrambled(std::vector<std::string> words, std::uint32_t seed) {
  for (std::size_t i = words.size(); i > 1; --i) {
    seed = seed * 1103515245 + 12345;
    std::swap(words[i - 1], words[(seed >> 8) % i]);
  }
  return words;
}
// The words taken alternately from the front and the back: a, z, b, y, ...
std::vector<std::string> FromBothEnds(const std::vector<std::string>& words) {
  std::vector<std::string> order;
  for (std::size_t low = 0, high = words.size(); low < high;) {
    order.push_back(words[low++]);
    if (low < high) order.push_back(words[--high]);
  }
  return order;
}

TEST_F(WordTableTest, SequencesKeepTheOrderOfASortedList) {
  const std::vector<std::string> all = NumberedWords(MaxWords);
  const std::vector<std::string> few = NumberedWords(40, "m");
  // Forty words of the full table, from all over it.
  std::vector<std::string> spread;
  for (std::size_t i = 0; i < all.size(); i += all.size() / 40) spread.push_back(all[i]);
  std::vector<std::string> evens, odds;
  for (std::size_t i = 0; i < few.size(); ++i) (i % 2 ? odds : evens).push_back(few[i]);
  struct Case {
    const char* comment;
    std::vector<std::string> loaded;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"back to front, up to a full table", {}, Entering(Reversed(all))},
      {"front to back, up to a full table", {}, Entering(all)},
      {"at both ends in turn, up to a full table", {}, Entering(FromBothEnds(all))},
      {"in a scrambled order, up to a full table, then deleted in another",
       {},
       Entering(Scrambled(all, 1)) + Deleting(Scrambled(all, 2))},
      // Words entered into a loaded dictionary, in front of it, behind it
      // and in its middle, and words already there.
      {"into a loaded dictionary", evens,
       Entering({"a", "zzz", odds[7], odds[3], odds[12], evens[5], "a", odds[4], "b"})},
      // The free cells follow the last word entered; deletions right in
      // front of them, right behind them, far from them on either side,
      // then entries where the deletions left room.
      {"deleting around the free cells", evens,
       Entering({odds[9]}) + Deleting({odds[9], evens[9], evens[10], evens[0], evens.back()}) +
           Entering({evens[10], odds[9], evens[9], evens.back(), evens[0]}) +
           Deleting({evens[10], evens[8], evens[11], evens[7]})},
      {"back and forth over the middle",
       {},
       Entering(Reversed(odds)) + Deleting(FromBothEnds(odds)) + Entering(FromBothEnds(evens)) +
           Entering(odds) + Deleting(Scrambled(few, 3))},
      {"words deleted from a full table entered back to front, then entered again",
       {},
       Entering(Reversed(all)) + Deleting(Scrambled(spread, 4)) + Entering(Scrambled(spread, 5))},
      {"a word deleted that is not there", {"b", "d"}, Deleting({"a", "c", "e"})},
  };
  // One table for all cases, so that each load starts over a table whose
  // free cells the case before left anywhere.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    // The model holds the ranks of its words among all words of the case,
    // in order, so that it is cheap to insert into at its front.
    std::vector<std::string> universe = c.loaded;
    for (const Step& step : c.steps) universe.push_back(step.word);
    std::sort(universe.begin(), universe.end());
    universe.erase(std::unique(universe.begin(), universe.end()), universe.end());
    auto rank = [&](const std::string& word) {
      return static_cast<int>(std::lower_bound(universe.begin(), universe.end(), word) -
                              universe.begin());
    };
    auto modelWords = [&](const std::vector<int>& model) {
      std::vector<std::string> words;
      for (int r : model) words.push_back(universe[static_cast<std::size_t>(r)]);
      return words;
    };
    Load(c.loaded);
    std::vector<int> model;
    for (const std::string& word : c.loaded) model.push_back(rank(word));
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
      const Step& step = c.steps[n];
      const int r = rank(step.word);
      const auto at = std::lower_bound(model.begin(), model.end(), r);
      const bool there = at != model.end() && *at == r;
      const std::int32_t before = static_cast<std::int32_t>(at - model.begin());
      const WordPlace place = Find(step.word);
      ASSERT_EQ(place.found, there) << step.word;
      ASSERT_EQ(place.position, there ? before + 1 : before) << step.word;
      if (step.enter && !there) {
        table.InsertWordAfter(DictWord(step.word), place.position);
        model.insert(at, r);
      } else if (!step.enter && there) {
        ASSERT_EQ(table.RemoveWordAt(place.position).Text(), step.word);
        model.erase(at);
      }
      ASSERT_EQ(table.WordCount(), static_cast<std::int32_t>(model.size())) << step.word;
      // The words around the place changed after every step, and all of
      // them now and then.
      for (std::int32_t p = std::max(1, before - 1); p <= std::min(table.WordCount(), before + 2);
           ++p) {
        ASSERT_EQ(table.WordAt(p).Text(),
                  universe[static_cast<std::size_t>(model[static_cast<std::size_t>(p - 1)])])
            << step.word;
      }
      if (model.size() < 100 || n % 1024 == 0) {
        ASSERT_EQ(Words(), modelWords(model)) << step.word;
      }
    }
    EXPECT_EQ(Words(), modelWords(model));
  }
}

}  // namespace
}  // namespace wordkit::editor
