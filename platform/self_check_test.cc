#include "platform/self_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/temp_dir.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;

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

// The marker that the stamp record begins with.
const std::string kMarker = "WK-SELF-CRC:";
constexpr std::size_t kRecordLength = 16;

// Bytes around the record. They hold beginnings of the marker, so that a
// piece boundary also falls inside something that only looks like one.
std::string Filler(std::size_t length) {
  const std::string pattern(
      "WK-SELF-CR\xff"
      "WK-SE\0",
      17);
  std::string text;
  while (text.size() < length) text += pattern;
  text.resize(length);
  return text;
}

// `before` bytes, the record with the four CRC bytes as given, `after` bytes.
std::string WithRecord(std::size_t before, std::size_t after, std::uint32_t crc = 0) {
  std::string data = Filler(before) + kMarker;
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(crc >> (8 * i)));
  return data + Filler(after);
}

// Stamped as the build stamps a program: the CRC of the whole file with its
// four bytes as zero, stored little-endian.
std::string Stamped(std::size_t before, std::size_t after) {
  return WithRecord(before, after, Crc32(WithRecord(before, after)));
}

class CheckStampedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string Write(const std::string& contents) {
    const std::string path = dir_ + "/program";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  SelfCheckResult Check(const std::string& path, std::size_t pieceSize) {
    std::vector<char> buffer(pieceSize);
    return CheckStampedFile(path.c_str(), buffer);
  }

  testing::TempDir temp_{"wordkit-selfcheck"};
  const std::string dir_ = temp_.path();
};

// Pieces of one byte (every byte alone), of eleven (shorter than the
// marker), of sixteen (as long as the record) and of 64 KiB (the whole file
// in one).
const std::size_t kPieceSizes[] = {1, 11, 16, 64 * 1024};

TEST_F(CheckStampedFileTest, FindsTheRecordWhereverThePieceBoundariesFall) {
  // The record starts at every byte from the first to past the third
  // boundary of sixteen-byte pieces, so that a boundary falls before it,
  // after each of the marker's bytes, after each of the CRC's, and after it;
  // the file ends right after the record or a little later.
  for (std::size_t after : {0u, 7u})
    for (std::size_t before = 0; before <= 3 * 16 + 1; ++before) {
      const std::string path = Write(Stamped(before, after));
      for (std::size_t pieceSize : kPieceSizes)
        EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kIntact)
            << "record at " << before << ", " << after << " bytes after it, pieces of "
            << pieceSize;
    }
}

TEST_F(CheckStampedFileTest, AnyOneByteChangedIsDamage) {
  // A change in the marker loses the record, one in the CRC bytes or
  // anywhere else makes the CRC disagree.
  const std::string good = Stamped(30, 30);
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0xFF);
    const std::string path = Write(bad);
    for (std::size_t pieceSize : kPieceSizes)
      EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kDamaged)
          << "byte " << at << " changed, pieces of " << pieceSize;
  }
}

TEST_F(CheckStampedFileTest, AFileReadWholeWithoutAGoodRecordIsDamaged) {
  std::string markerBrokenAtTheBoundary = Stamped(10, 30);
  markerBrokenAtTheBoundary[16] = 'X';
  const struct {
    const char* what;
    std::string contents;
  } cases[] = {
      {"empty file", ""},
      {"no record, only beginnings of the marker", Filler(200)},
      {"a record never stamped: its CRC bytes are zero", WithRecord(40, 40)},
      {"the file ends inside the CRC bytes", Stamped(40, 0).substr(0, 40 + kRecordLength - 1)},
      {"the file ends right after the marker", Stamped(40, 0).substr(0, 40 + kMarker.size())},
      {"the marker wrong in the byte after a piece boundary", markerBrokenAtTheBoundary},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.contents);
    for (std::size_t pieceSize : kPieceSizes)
      EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kDamaged)
          << c.what << ", pieces of " << pieceSize;
  }
}

TEST_F(CheckStampedFileTest, AFileThatCannotBeOpenedOrReadIsUnreadableNotDamaged) {
  fs::create_directory(dir_ + "/directory");
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"no such file", dir_ + "/missing"},
      {"a directory: it opens, but reading fails", dir_ + "/directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.path, 16), SelfCheckResult::kUnreadable) << c.what;
}

TEST_F(CheckStampedFileTest, StampingWritesTheCrcThatTheCheckExpects) {
  // The record first, in the middle and last in the file; its CRC bytes
  // hold an old stamp, which stamping replaces.
  const std::pair<std::size_t, std::size_t> places[] = {{0, 50}, {30, 30}, {50, 0}};
  for (const auto& [before, after] : places) {
    const std::string path = Write(WithRecord(before, after, 0x12345678));
    std::string error;
    ASSERT_TRUE(StampProgramFile(path.c_str(), error)) << error;
    EXPECT_EQ(Read(path), Stamped(before, after)) << before;
    EXPECT_EQ(Check(path, 16), SelfCheckResult::kIntact) << before;
  }
}

TEST_F(CheckStampedFileTest, StampingRefusesAFileWithoutExactlyOneRecordAndLeavesItAlone) {
  const struct {
    const char* what;
    std::string contents;
  } cases[] = {
      {"no record, only beginnings of the marker", Filler(200)},
      {"two records", WithRecord(10, 10) + WithRecord(10, 10)},
      {"the file ends inside the CRC bytes", WithRecord(40, 0).substr(0, 40 + kRecordLength - 1)},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.contents);
    std::string error;
    EXPECT_FALSE(StampProgramFile(path.c_str(), error)) << c.what;
    EXPECT_EQ(error, path + ": expected exactly one self-check record") << c.what;
    EXPECT_EQ(Read(path), c.contents) << c.what;
  }
  const std::string missing = dir_ + "/missing";
  std::string error;
  EXPECT_FALSE(StampProgramFile(missing.c_str(), error));
  EXPECT_EQ(error, missing + ": No such file or directory");
}

}  // namespace
}  // namespace wordkit
