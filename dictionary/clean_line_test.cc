#include "dictionary/clean_line.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace wordkit {
namespace {

// Sixteen bytes, as the fast path looks at a line.
using Sixteen = std::array<char, 16>;

std::string Shown(const Sixteen& bytes) {
  return ::testing::PrintToString(std::string(bytes.begin(), bytes.end()));
}

TEST(LeadingLetters, ThePortableFormCountsAsTheSse2FormDoes) {
  std::mt19937 random(1991);
  auto letter = [&random] { return static_cast<char>('a' + random() % 26); };
  auto anyByte = [&random] { return static_cast<char>(random() % 256); };
  std::vector<Sixteen> inputs;
  // Every byte value at each position, among letters: the neighbours of a
  // and z, capitals, control bytes and those of 128 and above (a + 128
  // among them, which a test of only the low seven bits would take).
  for (std::size_t at = 0; at < 16; ++at) {
    for (int value = 0; value < 256; ++value) {
      Sixteen bytes;
      for (char& c : bytes) c = letter();
      bytes[at] = static_cast<char>(value);
      inputs.push_back(bytes);
    }
  }
  // Every length from 0 to 16, with anything behind the first byte that is
  // no letter, letters too.
  for (int round = 0; round < 64; ++round) {
    for (std::size_t length = 0; length <= 16; ++length) {
      Sixteen bytes;
      for (std::size_t i = 0; i < 16; ++i) bytes[i] = i < length ? letter() : anyByte();
      if (length < 16) bytes[length] = "`{@[\r\n\0 \xe1\xfa\x81\x9a"[round % 12];
      inputs.push_back(bytes);
    }
  }
  // Random lines, mostly letters.
  for (int round = 0; round < 20000; ++round) {
    Sixteen bytes;
    for (char& c : bytes) c = random() % 8 == 0 ? anyByte() : letter();
    inputs.push_back(bytes);
  }

  for (const Sixteen& bytes : inputs) {
    std::size_t letters = 0;
    while (letters < 16 && bytes[letters] >= 'a' && bytes[letters] <= 'z') ++letters;
    ASSERT_EQ(LeadingLettersPortable(bytes.data()), letters) << Shown(bytes);
#if defined(__SSE2__)
    ASSERT_EQ(LeadingLettersSse2(bytes.data()), letters) << Shown(bytes);
#endif
  }
}

}  // namespace
}  // namespace wordkit
