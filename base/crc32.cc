#include "base/crc32.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace wordkit {
namespace {

// The polynomial with its bits reversed: bit 31 - i stands for x^i, as the
// bytes come in lowest bit first.
constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Sixteen tables, so that the CRC takes sixteen bytes a step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

CrcTables MakeTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kPolynomial ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int t = 1; t < 16; ++t)
      tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  return tables;
}

// The register before its final inversion, taken on over `n` bytes.
std::uint32_t UpdateByTables(std::uint32_t crc, const unsigned char* p, std::size_t n) {
  static const CrcTables t = MakeTables();
  auto word = [](const unsigned char* q) {
    return q[0] | q[1] << 8 | q[2] << 16 | static_cast<std::uint32_t>(q[3]) << 24;
  };
  for (; n >= 16; n -= 16, p += 16) {
    const std::uint32_t a = crc ^ word(p), b = word(p + 4), c = word(p + 8), d = word(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)

// Folding. Sixteen bytes loaded as one 128-bit value hold the polynomial
// A = H x^64 + L with their first bit as the highest power: H is the low
// half of the value, L the high half, each with its bits reversed. A block
// that stands `distance` bits before a later one adds A x^distance to the
// message, and modulo the polynomial that is
//   H (x^(distance+32) mod P) x^32 + L (x^(distance-32) mod P) x^32,
// two products of 96 bits that take the later block's place. With both
// factors bit-reversed, a carry-less product lands one bit short of its
// place, so each constant is stored shifted left by one; the factor x^32
// is where a 32-bit constant puts the product in the 128 bits.

// x^n modulo the polynomial, bit-reversed as the register holds it.
constexpr std::uint64_t PowerOfX(int n) {
  std::uint32_t v = 0x80000000u;  // x^0
  for (int i = 0; i < n; ++i) v = (v & 1) ? (v >> 1) ^ kPolynomial : v >> 1;
  return std::uint64_t{v} << 1;
}

struct FoldConstants {
  std::uint64_t high, low;  // for H and for L
};
constexpr FoldConstants Fold(int distance) {
  return {PowerOfX(distance + 32), PowerOfX(distance - 32)};
}
constexpr FoldConstants kFourBlocks = Fold(4 * 128);
constexpr FoldConstants kOneBlock = Fold(128);

__attribute__((target("pclmul"))) inline __m128i FoldInto(__m128i block, __m128i constants,
                                                          __m128i later) {
  const __m128i high = _mm_clmulepi64_si128(block, constants, 0x00);
  const __m128i low = _mm_clmulepi64_si128(block, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), later);
}

inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// At least 64 bytes: four lanes folded 64 bytes a step, then into one, then
// the remaining whole blocks; what the last block leaves, and the partial
// block behind it, go through the tables.
__attribute__((target("pclmul"))) std::uint32_t UpdateByFolding(std::uint32_t crc,
                                                                const unsigned char* p,
                                                                std::size_t n) {
  const __m128i four = _mm_set_epi64x(static_cast<long long>(kFourBlocks.low),
                                      static_cast<long long>(kFourBlocks.high));
  const __m128i one =
      _mm_set_epi64x(static_cast<long long>(kOneBlock.low), static_cast<long long>(kOneBlock.high));
  // The register so far is added to the first four bytes.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; n -= 64, p += 64) {
    x0 = FoldInto(x0, four, Load(p));
    x1 = FoldInto(x1, four, Load(p + 16));
    x2 = FoldInto(x2, four, Load(p + 32));
    x3 = FoldInto(x3, four, Load(p + 48));
  }
  __m128i x = FoldInto(FoldInto(FoldInto(x0, one, x1), one, x2), one, x3);
  for (; n >= 16; n -= 16, p += 16) x = FoldInto(x, one, Load(p));
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return UpdateByTables(UpdateByTables(0, rest, sizeof rest), p, n);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul");
  return can;
}

// Wide folding, where the processor multiplies four pairs of blocks in one
// instruction: four lanes of four blocks each, 256 bytes a step. Each block
// folds into the one sixteen blocks later, so one constant serves them all.
__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i FoldWideInto(__m512i blocks,
                                                                          __m512i constants,
                                                                          __m512i later) {
  const __m512i high = _mm512_clmulepi64_epi128(blocks, constants, 0x00);
  const __m512i low = _mm512_clmulepi64_epi128(blocks, constants, 0x11);
  return _mm512_xor_si512(_mm512_xor_si512(high, low), later);
}

// At least 256 bytes. The sixteen blocks left after the last step stand,
// from a register of zero, for everything before them: they and the rest
// of the data go on through the narrow folding.
__attribute__((target("avx512f,vpclmulqdq"))) std::uint32_t UpdateByWideFolding(
    std::uint32_t crc, const unsigned char* p, std::size_t n) {
  constexpr FoldConstants kSixteenBlocks = Fold(16 * 128);
  const auto high = static_cast<long long>(kSixteenBlocks.high);
  const auto low = static_cast<long long>(kSixteenBlocks.low);
  const __m512i across = _mm512_set4_epi64(low, high, low, high);
  __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i x1 = _mm512_loadu_si512(p + 64), x2 = _mm512_loadu_si512(p + 128),
          x3 = _mm512_loadu_si512(p + 192);
  p += 256;
  n -= 256;
  for (; n >= 256; n -= 256, p += 256) {
    x0 = FoldWideInto(x0, across, _mm512_loadu_si512(p));
    x1 = FoldWideInto(x1, across, _mm512_loadu_si512(p + 64));
    x2 = FoldWideInto(x2, across, _mm512_loadu_si512(p + 128));
    x3 = FoldWideInto(x3, across, _mm512_loadu_si512(p + 192));
  }
  unsigned char state[256];
  _mm512_storeu_si512(state, x0);
  _mm512_storeu_si512(state + 64, x1);
  _mm512_storeu_si512(state + 128, x2);
  _mm512_storeu_si512(state + 192, x3);
  const std::uint32_t folded = UpdateByFolding(0, state, sizeof state);
  return n >= 64 ? UpdateByFolding(folded, p, n) : UpdateByTables(folded, p, n);
}

bool CanFoldWide() {
  static const bool can = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  return can;
}

#endif

}  // namespace

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
#if defined(__x86_64__)
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (data.size() >= 256 && CanFoldWide()) return ~UpdateByWideFolding(~crc, bytes, data.size());
  if (data.size() >= 64 && CanFold()) return ~UpdateByFolding(~crc, bytes, data.size());
#endif
  return Crc32ByTables(data, crc);
}

std::uint32_t Crc32ByTables(std::string_view data, std::uint32_t crc) {
  return ~UpdateByTables(~crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace wordkit
