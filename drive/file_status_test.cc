/*
 * Checks the packing of a modification time into an MS-DOS stamp, and the reading of statuses from
 * real entries in a temporary directory. The second test looks up a file, a directory, a FIFO and
 * links, then compares statuses of one file taken before and after a write. Order matters there:
 * the file stays read-only until its first status is taken, then becomes writable for the append.
 */
#include "drive/file_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include "tests/temp_dir.h"

namespace wordkit {
namespace {

TEST(PackedFileTimeTest, LocalTimeInTwoSecondSteps) {
  struct tm local {};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  // With -1 mktime decides whether daylight saving applies; a fixed 0 could shift the local hour.
  local.tm_isdst = -1;
  std::time_t seconds = mktime(&local);
  // The largest fraction must not round 31 seconds up to 32, which would pack as 16.
  std::uint32_t stamp = PackFileTime({seconds, 999999999});
  // 2024 - 1980 = 44, and tm_mon 2, counted from 0, is month 3.
  std::uint32_t date = (44u << 9) | (3u << 5) | 15u;
  std::uint32_t timeOfDay = (13u << 11) | (45u << 5) | 15u;  // 31 seconds packed as 15
  EXPECT_EQ(stamp, date << 16 | timeOfDay);

  local = {};
  local.tm_year = 1979 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_isdst = -1;
  EXPECT_EQ(PackFileTime({mktime(&local), 0}), 0u);  // before 1980: none
}

TEST(FileStatusTest, KindsOfEntries) {
  testing::TempDir dir("wordkit-status");
  ASSERT_FALSE(dir.Path().empty());
  const std::string root = dir.Path() + "/";
  std::ofstream(root + "file") << "12345";
  ASSERT_EQ(chmod((root + "file").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((root + "dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((root + "fifo").c_str(), 0644), 0);
  // A relative target resolves from the link's own directory, not the working directory.
  ASSERT_EQ(symlink("file", (root + "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (root + "dangling").c_str()), 0);
  using Kind = FileStatus::Kind;
  const struct {
    const char* name;
    bool followLinks;
    Kind kind;
  } cases[] = {
      {"file", true, Kind::kRegular},    {"dir", true, Kind::kDirectory},
      {"fifo", true, Kind::kSpecial},    {"link", true, Kind::kRegular},
      {"link", false, Kind::kSpecial},   {"dangling", true, Kind::kSpecial},
      {"missing", true, Kind::kMissing},
  };
  for (const auto& c : cases) {
    const FileResult<FileStatus> status = ReadStatusAt(AT_FDCWD, root + c.name, c.followLinks);
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->kind, c.kind) << c.name << " " << c.followLinks;
  }
  // Only what the host cannot tell fails: a path on through a file.
  const FileResult<FileStatus> throughFile = ReadStatusAt(AT_FDCWD, root + "file/inner", true);
  ASSERT_FALSE(throughFile);
  EXPECT_EQ(throughFile.Error().hostError, ENOTDIR);
  EXPECT_EQ(throughFile.Error().dosError, kDosPathNotFound);
  const FileResult<FileStatus> file = ReadStatusAt(AT_FDCWD, root + "file", true);
  const FileResult<FileStatus> link = ReadStatusAt(AT_FDCWD, root + "link", true);
  ASSERT_TRUE(file);
  ASSERT_TRUE(link);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(file->size, 5);
  EXPECT_TRUE(file->SameFile(*link));
  EXPECT_TRUE(file->Unchanged(*link));
  FileStatus missing;
  // Device and inode are equal here, both 0, but a missing entry matches nothing, not even itself.
  EXPECT_FALSE(missing.SameFile(missing));
  // A write makes it another version of the same file.
  ASSERT_EQ(chmod((root + "file").c_str(), 0644), 0);
  // Appending keeps the inode and grows the size from 5 to 6, so the change shows even within one
  // clock tick.
  std::ofstream(root + "file", std::ios::app) << "6";
  const FileResult<FileStatus> later = ReadStatusAt(AT_FDCWD, root + "file", true);
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->SameFile(*file));
  EXPECT_FALSE(later->Unchanged(*file));
}

}  // namespace
}  // namespace wordkit
