#include "base/crc32.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace wordkit
