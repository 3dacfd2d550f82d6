#include "base/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace wordkit {
namespace {

TEST(Crc32Test, KnownValuesAndPiecewiseUse) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // Lengths around the sixteen-byte steps, taken in two pieces, agree with
  // the whole.
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 37 + 11));
  for (std::size_t cut : {0u, 1u, 15u, 16u, 17u, 150u, 299u, 300u})
    EXPECT_EQ(Crc32(data.substr(cut), Crc32(data.substr(0, cut))), Crc32(data)) << cut;
}

// The folding paths against the tables: every length up to a few steps of
// the wide folding (256 bytes a step, and what it leaves to the narrow
// folding and to the tables), at every alignment, continuing from arbitrary
// registers, and one long run.
TEST(Crc32Test, FoldingAgreesWithTables) {
  std::mt19937 random(20261222);
  std::string data(70000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  const std::string_view all(data);
  for (std::size_t length = 0; length <= 900; ++length)
    for (std::size_t offset = 0; offset < 16; ++offset) {
      const std::uint32_t start = static_cast<std::uint32_t>(random());
      const std::string_view piece = all.substr(offset, length);
      ASSERT_EQ(Crc32(piece, start), Crc32ByTables(piece, start)) << length << " at " << offset;
    }
  EXPECT_EQ(Crc32(all), Crc32ByTables(all));
  EXPECT_EQ(Crc32(all.substr(3, 65539), 0xDEADBEEF),
            Crc32ByTables(all.substr(3, 65539), 0xDEADBEEF));
}

}  // namespace
}  // namespace wordkit
