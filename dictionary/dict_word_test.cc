#include "dictionary/dict_word.h"

#include <gtest/gtest.h>

#include <string>

namespace wordkit {
namespace {

TEST(DictWordTest, KeepsAtMostSixteenCharacters) {
  struct Case {
    std::string text;
    std::string kept;
  } cases[] = {
      {"", ""},                                            // the empty word
      {"a", "a"},                                          // one letter
      {"abcdefghijklmnop", "abcdefghijklmnop"},            // exactly 16
      {"abcdefghijklmnopq", "abcdefghijklmnop"},           // 17: the last one goes
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},  // far too long
      {std::string("a\0b", 3), std::string("a\0b", 3)},    // bytes are kept as they are
  };
  for (const Case& c : cases) {
    DictWord word(c.text);
    EXPECT_EQ(word.Text(), c.kept) << c.text;
    EXPECT_EQ(word.Text().size(), c.kept.size()) << c.text;
  }
}

TEST(DictWordTest, ShorterTextOverwritesLongerOne) {
  // The bytes behind the new length still hold the old word; they must not
  // count in the text or in comparisons.
  DictWord word("abcdefghij");
  word.Assign("ab");
  EXPECT_EQ(word.Text(), "ab");
  EXPECT_TRUE(word == DictWord("ab"));
  EXPECT_EQ(CompareWords(word, DictWord("ab")), 0);
  EXPECT_LT(CompareWords(word, DictWord("abc")), 0);
}

TEST(DictWordTest, WordOrder) {
  struct Case {
    std::string a;
    std::string b;
    int order;  // sign of the comparison of a with b
  } cases[] = {
      {"car", "card", -1},   // a prefix comes before its extensions
      {"card", "care", -1},  // first difference decides
      {"care", "cart", -1},  //
      {"card", "car", 1},    // out of order
      {"car", "car", 0},     // a duplicate
      {"", "a", -1},         // the empty word is smallest
      {"", "", 0},           //
      {"b", "abc", 1},       // the first byte decides over length
      {"Z", "a", -1},        // upper case sorts before lower case
      {"z", "\xe9", -1},     // bytes of 128 and above are unsigned, so greater
      {"\x80", "\x7f", 1},   //
      {"ab\xff", "abc", 1},  //
      {std::string(255, 'a'), std::string(254, 'a') + "b", -1},  // long merger lines
      // Zero bytes, which a load without checks keeps, against the end of
      // the shorter word.
      {"a", std::string("a\0", 2), -1},
      {std::string("a\0", 2), std::string("a\0\0", 3), -1},
      {std::string("abcdefgh\0", 9), "abcdefgh", 1},
      {std::string("ab\0", 3), "ab\x01", -1},
  };
  for (const Case& c : cases) {
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(CompareWords(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(CompareWords(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
    if (c.a.size() <= MaxWordLength && c.b.size() <= MaxWordLength) {
      EXPECT_EQ(sign(CompareWords(DictWord(c.a), DictWord(c.b))), c.order) << c.a << " vs " << c.b;
    }
  }
}

TEST(DictWordTest, CheckWordLetters) {
  struct Case {
    std::string text;
    bool ok;
    char bad;  // the character handed back; 0 where none is
  } cases[] = {
      {"a", true, 0},                     // one letter
      {"abcdefghijklmnop", true, 0},      // 16 letters
      {"", true, 0},                      // empty words are the caller's business
      {"xyz", true, 0},                   // both ends of the range
      {"ab1c", false, '1'},               // a digit
      {"a b", false, ' '},                // a blank inside
      {"apple ", false, ' '},             // a trailing blank
      {"Apple", false, 'A'},              // upper case
      {"don't", false, '\''},             // an apostrophe
      {"well-known", false, '-'},         // a hyphen
      {"caf\xe9", false, '\xe9'},         // a letter with an accent
      {"a\nb", false, '\n'},              // a line feed from a file with LF line ends
      {"`", false, '`'},                  // just below "a"
      {"{", false, '{'},                  // just above "z"
      {"a1b2", false, '1'},               // the first bad character is reported
      {"abcdefghijklmnop1", true, 0},     // past the 16th character, never seen
      {"abcdefghijklmnoP1", false, 'P'},  // the 16th still counts
      // The characters are tested eight at a time: the ends of the eights,
      // a zero byte, and bytes that are letters but for their high bit.
      {"abcdefgh", true, 0},
      {"abcdefgh1", false, '1'},
      {"abcdefg1ijklmnop", false, '1'},
      {std::string("ab\0c", 4), false, '\0'},
      {"\xe1", false, '\xe1'},
      {"abcdefgh\xfa", false, '\xfa'},
  };
  for (const Case& c : cases) {
    const LetterCheck check = CheckWordLetters(DictWord(c.text));
    EXPECT_EQ(check.ok, c.ok) << c.text;
    EXPECT_EQ(check.badCharacter, c.bad) << c.text;
  }
}

}  // namespace
}  // namespace wordkit
