#include "drive/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/dos_files.h"
#include "tests/drive_fixture.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;

class ReplacementFileTest : public testing::DriveFixture {};

// Whether this host lets a process link a file without a name to one in
// the way `way`: through its descriptor from Linux 6.10 on, or with the
// privilege root has; through /proc where it is mounted.
bool HostLinksUnnamedFiles(TemporaryWay way) {
  if (way == TemporaryWay::kLinkedThroughProc) return access("/proc/self/fd", F_OK) == 0;
  struct utsname host;
  int major = 0;
  int minor = 0;
  if (uname(&host) == 0) std::sscanf(host.release, "%d.%d", &major, &minor);
  return geteuid() == 0 || major > 6 || (major == 6 && minor >= 10);
}

TEST_F(ReplacementFileTest, ReplacementLeavesTheOldFileUntilCommittedInEveryWay) {
  struct Case {
    const char* comment;
    TemporaryWays ways;
    TemporaryWay way;
  };
  const Case cases[] = {
      // Without a name until the install, then linked through its
      // descriptor...
      {"by descriptor", {true, false}, TemporaryWay::kLinkedByDescriptor},
      // ... or through /proc, where the descriptor alone may not be.
      {"through /proc", {false, true}, TemporaryWay::kLinkedThroughProc},
      // Named from the start, where neither link can be made.
      {"named", {false, false}, TemporaryWay::kNamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    if (c.way != TemporaryWay::kNamed && !HostLinksUnnamedFiles(c.way)) continue;
    for (const std::string& name : HostNames()) fs::remove(Host(name));
    MakeFile("words.dny", "old", 0640);
    DosFileSystem files(root_, root_);
    ReplaceOptions options;
    options.temporaryWays = c.ways;
    const auto replace = [&](const char* name) {
      FileResult<ReplacementFile> replacement = Replace(Bound(files, name), options);
      EXPECT_TRUE(replacement) << name;
      return replacement ? *std::move(replacement) : ReplacementFile();
    };
    // What a temporary puts beside the old file while it is written: a
    // hidden name only where it is made with one.
    const std::size_t whileWritten = c.way == TemporaryWay::kNamed ? 2 : 1;
    int hostError = 0;
    {
      ReplacementFile file = replace("WORDS.DNY");
      ASSERT_EQ(file.Sink().Write("new", 3, hostError), 3);
      // Until the commit the old file is there as it was.
      EXPECT_EQ(Contents("words.dny"), "old");
      EXPECT_EQ(HostNames().size(), whileWritten);
      EXPECT_EQ(Search(files, "*.*", 0), (std::vector<std::string>{"WORDS.DNY"}));
      ASSERT_TRUE(file.Finish());
      ASSERT_TRUE(file.Install());
    }
    EXPECT_EQ(Contents("words.dny"), "new");
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));
    struct stat info;
    ASSERT_EQ(stat(Host("words.dny").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_nlink, 1u);

    // Discarded, or dropped without a commit, finished or not: the old
    // file stays.
    for (const bool finished : {false, true}) {
      {
        ReplacementFile file = replace("words.dny");
        file.Sink().Write("lost", 4, hostError);
        if (finished) {
          ASSERT_TRUE(file.Finish());
        }
        file.Discard();
      }
      {
        ReplacementFile file = replace("words.dny");
        file.Sink().Write("lost", 4, hostError);
        if (finished) {
          ASSERT_TRUE(file.Finish());
        }
      }
    }
    EXPECT_EQ(Contents("words.dny"), "new");
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));

    // A caught signal removes the temporaries that have a name.
    {
      ReplacementFile file = replace("words.dny");
      EXPECT_EQ(HostNames().size(), whileWritten);
      RemoveTemporaryFiles();
      EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));
      if (c.way == TemporaryWay::kNamed) {
        EXPECT_FALSE(file.Finish() && file.Install());
      }
    }
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));

    // A new file is made the same way, also where a stray of an earlier
    // process holds the first hidden name; the null device is written
    // directly.
    MakeFile(TemporaryName(0), "stray");
    {
      ReplacementFile file = replace("fresh.dny");
      file.Sink().Write("f", 1, hostError);
      ASSERT_TRUE(file.Finish());
      ASSERT_TRUE(file.Install(false));
      FileResult<ReplacementFile> device = ReplaceByName(files, "nul");
      ASSERT_TRUE(device);
      file = *std::move(device);
      EXPECT_EQ(file.Sink().Write("gone", 4, hostError), 4);
      ASSERT_TRUE(file.Finish());
      ASSERT_TRUE(file.Install());
    }
    EXPECT_EQ(HostNames(), (std::vector<std::string>{TemporaryName(0), "fresh.dny", "words.dny"}));
    EXPECT_EQ(Contents("fresh.dny"), "f");
    EXPECT_EQ(Contents(TemporaryName(0)), "stray");
  }
}

TEST_F(ReplacementFileTest, ReplacementThroughASymbolicLinkKeepsTheLink) {
  MakeDir("real");
  MakeFile("real/words.dny", "old");
  ASSERT_EQ(symlink("real/words.dny", Host("link.dny").c_str()), 0);
  DosFileSystem files(root_, root_);
  ASSERT_EQ(WriteError(files, "link.dny", "new"), 0);
  EXPECT_TRUE(fs::is_symlink(Host("link.dny")));
  EXPECT_EQ(Contents("real/words.dny"), "new");
}

TEST_F(ReplacementFileTest, ReplacingTheNameItselfLeavesWhatALinkLeadsTo) {
  MakeDir("elsewhere");
  MakeFile("elsewhere/precious.txt", "precious", 0644);
  MakeFile("private.dny", "secret", 0600);
  ASSERT_EQ(symlink(Host("elsewhere/precious.txt").c_str(), Host("soft.bck").c_str()), 0);
  ASSERT_EQ(link(Host("elsewhere/precious.txt").c_str(), Host("hard.bck").c_str()), 0);
  ASSERT_EQ(symlink(Host("nowhere").c_str(), Host("dangling.bck").c_str()), 0);
  DosFileSystem files(root_, root_);
  const HostFile dictionary = Bound(files, "private.dny");
  ReplaceOptions options;
  options.permissionsOf = &dictionary;
  for (const char* name : {"soft.bck", "hard.bck", "dangling.bck", "fresh.bck"}) {
    FileResult<ReplacementFile> replacement = Replace(Beside(dictionary, name), options);
    ASSERT_TRUE(replacement) << name;
    ReplacementFile& file = *replacement;
    int hostError = 0;
    file.Sink().Write("copy", 4, hostError);
    ASSERT_TRUE(file.Finish()) << name;
    ASSERT_TRUE(file.Install()) << name;
    struct stat info;
    ASSERT_EQ(lstat(Host(name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
    EXPECT_EQ(info.st_nlink, 1u) << name;
    // As private as the file it was made like.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    EXPECT_EQ(Contents(name), "copy") << name;
  }
  EXPECT_EQ(Contents("elsewhere/precious.txt"), "precious");
  EXPECT_EQ(fs::hard_link_count(Host("elsewhere/precious.txt")), 1u);
  EXPECT_FALSE(fs::exists(Host("nowhere")));
}

}  // namespace
}  // namespace wordkit
