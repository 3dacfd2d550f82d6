// One dictionary word, the word order and the letter test that loading and
// entering words share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wordkit {

inline constexpr std::size_t MaxWordLength = 16;

// A length byte and room for exactly MaxWordLength characters, 17 bytes in
// all. Storing a longer text keeps its first MaxWordLength characters. The
// bytes behind the length are never looked at, so a cell can be overwritten
// by a shorter word without clearing it first.
class DictWord {
 public:
  DictWord() = default;
  explicit DictWord(std::string_view text) { Assign(text); }

  void Assign(std::string_view text);
  std::string_view Text() const { return std::string_view(chars_, length_); }
  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }

 private:
  std::uint8_t length_ = 0;
  char chars_[MaxWordLength] = {};
};

static_assert(sizeof(DictWord) == 1 + MaxWordLength, "a word takes 17 bytes");

// The word order: the bytes compared as unsigned values up to the length of
// the shorter word; the first difference decides; with none, the shorter
// word is the smaller one. Negative, zero or positive, as for memcmp: the
// order of std::string_view's compare.
inline int CompareWords(std::string_view a, std::string_view b) { return a.compare(b); }
inline int CompareWords(const DictWord& a, const DictWord& b) {
  return CompareWords(a.Text(), b.Text());
}

inline bool operator==(const DictWord& a, const DictWord& b) { return a.Text() == b.Text(); }

// The letter test of a word: ok when every character is one of "a" to "z"
// (an empty word passes); otherwise not, with the first character outside
// that range.
struct LetterCheck {
  bool ok = true;
  char badCharacter = 0;  // 0 when ok
};
LetterCheck CheckWordLetters(const DictWord& word);

}  // namespace wordkit
