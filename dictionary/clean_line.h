// The common form of a dictionary line: 1 to MaxWordLength small letters a
// to z and CR LF. Nearly every line of a dictionary is such a clean line,
// and the readers that test every line (the editor's load, the merger)
// look for one first: one look at its first 18 bytes finds both its end
// and that it needs no further test.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"

namespace wordkit {

// The bytes a clean line can take, its line end included.
inline constexpr std::size_t kCleanLineSpan = MaxWordLength + 2;

// How many of the 16 bytes at `from` are small letters before the first
// one that is not: 16 when all are. The SSE2 form looks at all sixteen at
// once; the portable form, for machines without SSE2, at eight at a time.
// Both give the same.
inline std::size_t LeadingLettersPortable(const char* from) {
  // Eight at a time: the high bit of each byte that is not a small
  // letter, the first byte lowest.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  auto nonLetters = [](const char* at) {
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    const std::uint64_t low = x & ~kHigh;
    return ~((low + (0x80 - 'a') * kOnes) & ~(low + (0x7F - 'z') * kOnes) & ~x) & kHigh;
  };
  // A stop bit above the eight bytes makes "all letters" count 8.
  const std::uint64_t head = nonLetters(from);
  const std::uint64_t tail = nonLetters(from + 8);
  const std::size_t inHead = (__builtin_ctzll(head >> 7 | std::uint64_t{1} << 63) + 1) / 8;
  const std::size_t inTail = (__builtin_ctzll(tail >> 7 | std::uint64_t{1} << 63) + 1) / 8;
  return inHead + (inTail & (0 - (inHead >> 3)));
}

#if defined(__SSE2__)
inline std::size_t LeadingLettersSse2(const char* from) {
  // All sixteen at once: moved down by 'a' + 128, the letters are the
  // bytes below -128 + 26.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
  const unsigned letters =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(-128 + 26))));
  // The bits above the sixteenth stop the count at 16.
  return static_cast<std::size_t>(__builtin_ctz(~letters));
}
#endif

[[gnu::always_inline]] inline std::size_t LeadingLetters(const char* from) {
#if defined(__SSE2__)
  return LeadingLettersSse2(from);
#else
  return LeadingLettersPortable(from);
#endif
}

// The length of the word of the clean line at `from`, of which
// kCleanLineSpan bytes can be read; 0 when the line is of another form.
[[gnu::always_inline]] inline std::size_t CleanLineLength(const char* from) {
  // CR LF as two bytes read at once.
  constexpr std::uint16_t kCrLf = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;
  const std::size_t length = LeadingLetters(from);
  std::uint16_t lineEnd;
  std::memcpy(&lineEnd, from + length, 2);
  return lineEnd == kCrLf ? length : 0;
}

// The clean line at the reading position, which is then skipped: its
// letters, of which 16 bytes from the first can be read, valid until the
// reader's next read. Empty, and nothing skipped, when the next line is of
// another form or lies too near the end of the reader's buffer; the rules'
// own reading then gives the same for a clean line.
[[gnu::always_inline]] inline std::string_view ReadCleanLine(TextReader& reader) {
  const char* from = reader.Peek(kCleanLineSpan);
  if (from == nullptr) return {};
  const std::size_t length = CleanLineLength(from);
  if (length == 0) return {};
  reader.Skip(length + 2);
  return {from, length};
}

}  // namespace wordkit
