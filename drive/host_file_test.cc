#include "drive/host_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "drive/dos_files.h"
#include "tests/drive_fixture.h"

namespace wordkit {
namespace {

class HostFileTest : public testing::DriveFixture {};

TEST_F(HostFileTest, SameFileThroughLinksAndOtherSpellings) {
  MakeDir("dir");
  MakeFile("dir/words.dny", "w");
  MakeFile("other.dny", "o");
  ASSERT_EQ(link(Host("dir/words.dny").c_str(), Host("hard.dny").c_str()), 0);
  ASSERT_EQ(symlink(Host("dir/words.dny").c_str(), Host("soft.dny").c_str()), 0);
  DosFileSystem files(root_, Host("dir"));
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"words.dny", "C:\\DIR\\WORDS.DNY", true},  // relative and full
      {"words.dny", "..\\hard.dny", true},        // hard link
      {"words.dny", "\\soft.dny", true},          // symbolic link
      {"words.dny", "\\other.dny", false},        // another file
      {"words.dny", "missing.dny", false},        // a file that does not exist
      {"nul", "nul.dny", false},                  // devices are no files
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameFile(Bound(files, c.first), Bound(files, c.second)), c.same)
        << c.first << " " << c.second;
  // Two files still to be made are one when made under one host path.
  EXPECT_TRUE(SameFile(Bound(files, "new.dny"), Bound(files, "C:\\DIR\\NEW.DNY")));
  EXPECT_FALSE(SameFile(Bound(files, "new.dny"), Bound(files, "\\new.dny")));
}

}  // namespace
}  // namespace wordkit
