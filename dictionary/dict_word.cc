#include "dictionary/dict_word.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace wordkit {

namespace {

// The high bit of each of the eight bytes of `x` that is no letter from
// "a" to "z", and no other bit. A byte is a letter when its high bit is
// clear and its low seven bits lie from 'a' to 'z': adding 0x80 - 'a' to
// them sets the high bit from 'a' on, adding 0x80 - 'z' - 1 from the byte
// after 'z' on, and neither sum carries into the next byte.
std::uint64_t NoLetters(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x80 * kOnes;
  const std::uint64_t low = x & ~kHigh;
  const std::uint64_t fromA = (low + (0x80 - 'a') * kOnes) & kHigh;
  const std::uint64_t pastZ = (low + (0x80 - 'z' - 1) * kOnes) & kHigh;
  return (x & kHigh) | (fromA ^ kHigh) | pastZ;
}

}  // namespace

LetterCheck CheckWordLetters(const DictWord& word) {
  // The word is all letters when the first byte of the room that is none
  // lies behind its last character, whatever the bytes there are (the 17th
  // counts as none).
  const std::uint64_t first = NoLetters(word.EightFrom(0));
  const std::uint64_t second = NoLetters(word.EightFrom(8));
  const std::size_t at = first != 0 ? static_cast<std::size_t>(std::countr_zero(first)) / 8
                                    : 8 + static_cast<std::size_t>(std::countr_zero(second)) / 8;
  if (at >= word.length_) return {};
  return {.ok = false, .badCharacter = word.chars_[at]};
}

}  // namespace wordkit
