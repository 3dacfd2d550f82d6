// One dictionary word, the word order and the letter test that loading and
// entering words share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// word is the smaller one. Negative, zero or positive, as for memcmp. The
// merger compares whole 255-character lines in the same order, twice for
// every word and mostly short words, so eight bytes are taken at a time and
// it is inline.
inline int CompareWords(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      // In big-endian order the first differing byte decides, as unsigned.
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < common; ++i) {
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}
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
