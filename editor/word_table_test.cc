#include "editor/word_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "process/memory.h"
#include "tests/end_of_program.h"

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

class WordTableTest : public ::testing::Test {
 protected:
  void Reserve() {
    LimitedMemory memory(1 << 20);
    ReserveWordTable(console, memory, table);
    ASSERT_TRUE(table.Reserved());
  }
  // Fills the table with `words` from position 1.
  void Load(const std::vector<std::string>& words) {
    count = 0;
    for (const std::string& word : words) table.StoreWordAt(++count, DictWord(word));
  }
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    for (std::int32_t i = 1; i <= count; ++i) words.emplace_back(table.WordAt(i).Text());
    return words;
  }
  // The screen rows from the top down to the last one written.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < kScreenRows; ++r) rows.push_back(screen.RowText(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  Screen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  Console console{screen, keys, clock};
  WordTable table;
  std::int32_t count = 0;
};

// Three-letter words "aaa", "aab", ... in order.
std::string NumberedWord(int n, const std::string& prefix = "") {
  std::string word = prefix;
  word += static_cast<char>('a' + n / 676);
  word += static_cast<char>('a' + n / 26 % 26);
  word += static_cast<char>('a' + n % 26);
  return word;
}

TEST_F(WordTableTest, ReserveAndRelease) {
  LimitedMemory memory(kMinFreeMemory);  // exactly enough
  ReserveWordTable(console, memory, table);
  EXPECT_TRUE(table.Reserved());
  ReleaseWordTable(console, table);
  EXPECT_FALSE(table.Reserved());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Wait... reserving dynamic memory",
                                              "Wait... releasing dynamic memory"}));
  EXPECT_EQ(screen.Bells(), 0);
}

TEST_F(WordTableTest, OutOfMemoryEndsBeforeReserving) {
  LimitedMemory memory(kMinFreeMemory - 1);
  EXPECT_THAT(EndOf([&] { ReserveWordTable(console, memory, table); }), Ended(0, ""))
      << "the program went on";
  EXPECT_FALSE(table.Reserved());
  EXPECT_EQ(Rows(), std::vector<std::string>{"OUT OF MEMORY"});
  EXPECT_EQ(screen.Bells(), 1);
}

TEST_F(WordTableTest, FindWordInEmptyTable) {
  Reserve();
  bool found = true;
  std::int32_t position = -1;
  FindWord(table, 1, 0, DictWord("bee"), found, position);
  EXPECT_FALSE(found);
  EXPECT_EQ(position, 0);
}

TEST_F(WordTableTest, FindWordPositions) {
  Reserve();
  Load({"bee", "cat", "dog"});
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
  for (const Case& c : cases) {
    bool found = !c.found;
    std::int32_t position = -1;
    FindWord(table, 1, count, DictWord(c.word), found, position);
    EXPECT_EQ(found, c.found) << c.word;
    EXPECT_EQ(position, c.position) << c.word;
  }
}

TEST_F(WordTableTest, SearchComparesOnlySixteenLetters) {
  Reserve();
  Load({"abcdefghijklmnop", "abcdefghijklmnoq"});
  bool found = false;
  std::int32_t position = 0;
  // As a whole text "...mnopz" would sort between the two words.
  FindWord(table, 1, count, DictWord("abcdefghijklmnopzzzz"), found, position);
  EXPECT_TRUE(found);
  EXPECT_EQ(position, 1);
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
  Reserve();
  for (const Case& c : cases) {
    screen.SetMode();
    Load(c.before);
    InsertWordAfter(console, table, DictWord(c.word), c.after, count);
    EXPECT_EQ(Words(), c.result) << c.word;
    EXPECT_EQ(Rows(), std::vector<std::string>{"ENTERED " + c.word}) << c.word;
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
  Reserve();
  for (const Case& c : cases) {
    screen.SetMode();
    Load(c.before);
    const std::string removed = c.before[static_cast<std::size_t>(c.position - 1)];
    bool changed = false;
    RemoveWordAt(console, table, DictWord(removed), c.position, count, changed);
    EXPECT_EQ(Words(), c.result) << removed;
    EXPECT_TRUE(changed);
    EXPECT_EQ(Rows(), std::vector<std::string>{"DELETED " + removed});
  }
}

TEST_F(WordTableTest, RemoveNamesTheWordWhenHandedItsOwnCell) {
  // The deletion step passes the word it found, which is the table's cell at
  // that position; the move must not change the message.
  Reserve();
  screen.SetMode();
  Load({"bee", "cat", "dog"});
  bool changed = false;
  RemoveWordAt(console, table, table.WordAt(1), 1, count, changed);
  EXPECT_EQ(Words(), (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(Rows(), std::vector<std::string>{"DELETED bee"});
}

TEST_F(WordTableTest, FullTable) {
  Reserve();
  std::vector<std::string> words;
  for (int n = 0; n < MaxWords; ++n) words.push_back(NumberedWord(n));
  Load(words);
  ASSERT_EQ(count, MaxWords);
  for (std::int32_t i = 1; i <= MaxWords; ++i) {
    const std::string& word = words[static_cast<std::size_t>(i - 1)];
    bool found = false;
    std::int32_t position = 0;
    FindWord(table, 1, count, DictWord(word), found, position);
    ASSERT_TRUE(found) << word;
    ASSERT_EQ(position, i) << word;
    // Just behind the word: not found, belongs right after it.
    FindWord(table, 1, count, DictWord(word + "a"), found, position);
    ASSERT_FALSE(found) << word;
    ASSERT_EQ(position, i) << word;
  }
}

TEST_F(WordTableTest, InsertAtFrontOfNearlyFullTable) {
  Reserve();
  std::vector<std::string> words;
  for (int n = 0; n < MaxWords - 1; ++n) words.push_back(NumberedWord(n, "b"));
  Load(words);
  bool found = true;
  std::int32_t position = -1;
  FindWord(table, 1, count, DictWord("a"), found, position);
  ASSERT_FALSE(found);
  ASSERT_EQ(position, 0);
  InsertWordAfter(console, table, DictWord("a"), position, count);
  EXPECT_EQ(count, MaxWords);
  words.insert(words.begin(), "a");
  EXPECT_EQ(Words(), words);

  // And out again from the front.
  bool changed = false;
  RemoveWordAt(console, table, table.WordAt(1), 1, count, changed);
  words.erase(words.begin());
  EXPECT_EQ(count, MaxWords - 1);
  EXPECT_EQ(Words(), words);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Wait... reserving dynamic memory", "ENTERED a",
                                              "DELETED a"}));
}

}  // namespace
}  // namespace wordkit::editor
