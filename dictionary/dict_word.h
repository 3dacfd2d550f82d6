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

struct LetterCheck;
class DictWord;
LetterCheck CheckWordLetters(const DictWord& word);

// A length byte and room for exactly MaxWordLength characters, 17 bytes in
// all. Storing a longer text keeps its first MaxWordLength characters. The
// bytes behind the length count for nothing, so a cell can be overwritten by
// a shorter word without clearing it first; the comparison and the letter
// test read the whole room, eight bytes at a time, and set them aside.
class DictWord {
 public:
  DictWord() = default;
  explicit DictWord(std::string_view text) { Assign(text); }

  void Assign(std::string_view text) {
    const std::size_t length = text.size() < MaxWordLength ? text.size() : MaxWordLength;
    std::memcpy(chars_, text.data(), length);
    length_ = static_cast<std::uint8_t>(length);
  }
  std::string_view Text() const { return std::string_view(chars_, length_); }

 private:
  friend int CompareWords(const DictWord& a, const DictWord& b);
  friend LetterCheck CheckWordLetters(const DictWord& word);

  // The eight bytes of the room from `at` (0 or 8), the first in the
  // lowest byte.
  std::uint64_t EightFrom(std::size_t at) const {
    std::uint64_t x;
    std::memcpy(&x, chars_ + at, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
  }
  // The same with the bytes behind the length zero.
  std::uint64_t CharactersFrom(std::size_t at) const {
    const std::size_t count = length_ > at ? length_ - at : 0;
    const std::uint64_t keep =
        count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
    return EightFrom(at) & keep;
  }

  std::uint8_t length_ = 0;
  char chars_[MaxWordLength] = {};
};

static_assert(sizeof(DictWord) == 1 + MaxWordLength, "a word takes 17 bytes");

// The word order: the bytes compared as unsigned values up to the length of
// the shorter word; the first difference decides; with none, the shorter
// word is the smaller one. Negative, zero or positive, as for memcmp: the
// order of std::string_view's compare.
inline int CompareWords(std::string_view a, std::string_view b) { return a.compare(b); }
// The same order for two words, eight characters at a time: with the bytes
// behind the lengths zero, the first difference of the two blocks of 16
// bytes is the first difference of the words, or of the shorter word's end
// and a character of the longer one; without one, the length decides.
inline int CompareWords(const DictWord& a, const DictWord& b) {
  auto sign = [](auto x, auto y) { return (x > y) - (x < y); };
  const int first =
      sign(__builtin_bswap64(a.CharactersFrom(0)), __builtin_bswap64(b.CharactersFrom(0)));
  if (first != 0) return first;
  const int second =
      sign(__builtin_bswap64(a.CharactersFrom(8)), __builtin_bswap64(b.CharactersFrom(8)));
  return second != 0 ? second : sign(a.length_, b.length_);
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
