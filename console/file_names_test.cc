#include "console/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "drive/dos_files.h"
#include "tests/console_fixture.h"
#include "tests/drive_support.h"

namespace wordkit {
namespace {

using namespace wordkit::testing;
namespace fs = std::filesystem;

// The set has one bit for each of the 256 character codes, hence 32 bytes. The first loop pins the
// stored bytes, the second asks both lookup functions about every code, so neither can change
// without the other.
TEST(FileNamesTest, AllowedCharsAsTheirBitSet) {
  const std::uint8_t expected[32] = {0x00, 0x00, 0x00, 0x00, 0xFA, 0x63, 0xFF, 0x07,
                                     0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0x6F,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(AllowedFileNameChars[i], expected[i]) << "byte " << i;
  // The host layer makes its aliases by the same set.
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(IsAllowedFileNameChar(static_cast<unsigned char>(c)),
              IsFileNameChar(static_cast<unsigned char>(c)))
        << c;
}

// A name that breaks two rules shows which is tested first: ABCDEFGHI.DNYX is too long on both
// sides of the dot and gets the extension's message. The last dot divides the two parts, so
// ABCDEFG.H.I has a base name of 9 characters, one over the limit of 8.
TEST(FileNamesTest, CheckFileNameMessages) {
  const struct {
    std::string name;
    const char* message;  // nullptr: accepted, nothing written
  } cases[] = {
      {"", "NO FILENAME"},                                                 // empty
      {"C:", "NO FILENAME"},                                               // a drive alone
      {"C:\\DICT\\", "NO FILENAME"},                                       // a directory
      {".\\", "NO FILENAME"},                                              // a dot and a backslash
      {"MY DICT.DNY", "CHARACTER   NOT ALLOWED IN FILENAME MY DICT.DNY"},  // the blank
      {"A+B.DNY", "CHARACTER + NOT ALLOWED IN FILENAME A+B.DNY"},
      {"A B+C", "CHARACTER   NOT ALLOWED IN FILENAME A B+C"},  // the first refused one
      {"A+B C", "CHARACTER + NOT ALLOWED IN FILENAME A+B C"},
      {"C:\\D;R\\X", "CHARACTER ; NOT ALLOWED IN FILENAME C:\\D;R\\X"},  // directories too
      {"*.DNY", "CHARACTER * NOT ALLOWED IN FILENAME *.DNY"},
      {"A\x7F", "CHARACTER \x7F NOT ALLOWED IN FILENAME A\x7F"},
      {"A\xFF", "CHARACTER \xFF NOT ALLOWED IN FILENAME A\xFF"},
      {"ABCDEFGH.DNY", nullptr},  // 8 and 3
      {"ABCDEFGHI.DNY", "FILENAME ABCDEFGHI.DNY TOO LONG"},
      {"ABCDEFGHI", "FILENAME ABCDEFGHI TOO LONG"},
      {"ABCDEFGH.DNYX", "EXTENSION MUST NOT EXCEED THREE CHARACTERS"},
      {"ABCDEFGHI.DNYX", "EXTENSION MUST NOT EXCEED THREE CHARACTERS"},  // tested first
      {"WORDS.", nullptr},                                               // empty extension
      {".DNY", nullptr},                                                 // empty base name
      {"A.B.C", nullptr},                                                // base name A.B
      {"ABCDEFG.H.I", "FILENAME ABCDEFG.H.I TOO LONG"},                  // base name ABCDEFG.H
      {"C:\\A.VERYLONGDIRECTORY\\WORDS.DNY", nullptr},           // directories are not measured
      {"A:B:WORDS.DNY", nullptr},                                // the last colon separates
      {"\x82T\x82.DNY", nullptr},                                // codes 128-254
      {"!#$%&'()-@_`{}~", "FILENAME !#$%&'()-@_`{}~ TOO LONG"},  // all allowed
      {".", "FILENAME . ILLEGAL"},
      {"..", "FILENAME .. ILLEGAL"},
      {"CLOCK$", "FILENAME CLOCK$ ILLEGAL"},
      {"ClOcK$", "FILENAME ClOcK$ ILLEGAL"},
      {"C:\\CLOCK$", nullptr},  // only the bare name
      {"CON", nullptr},         // devices are the callers' business
  };
  for (const auto& c : cases) {
    // A new console for each name keeps the message of an earlier row out of Rows().
    ConsoleFixture f;
    EXPECT_EQ(CheckFileName(f.console, c.name), c.message == nullptr) << c.name;
    // An accepted name leaves this list empty, so stray output fails the test as well.
    std::vector<std::string> expected;
    if (c.message) expected.push_back(c.message);
    EXPECT_EQ(f.Rows(), expected) << c.name;
    EXPECT_EQ(f.screen.Bells(), 0) << c.name;
  }
}

// Apart from case a name must match whole: a drive, a colon, an extension or a trailing blank
// makes CON an ordinary name. A console name is also a device, but not the reverse, as nul shows.
TEST(FileNamesTest, DeviceNamesLowerCaseAndConsole) {
  const struct {
    const char* name;
    bool device;
    bool console;
  } cases[] = {
      {"con", true, true},    {"Con", true, true},       {"CON", true, true},
      {"Lpt3", true, false},  {"nul", true, false},      {"clock$", true, false},
      {"aux", true, false},   {"COM4", true, false},     {"LPT5", false, false},
      {"COM", false, false},  {"CON.DNY", false, false}, {"A:NUL", false, false},
      {"CON:", false, false}, {"C:\\CON", false, false}, {"con ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDeviceName(c.name), c.device) << c.name;
    EXPECT_EQ(IsConsoleName(c.name), c.console) << c.name;
  }
  EXPECT_EQ(LowerCase("C:\\DICTS\\English.DNY"), "c:\\dicts\\english.dny");
  // The marks @, [, ` and { are the direct neighbours of A to Z and a to z, where a range one code
  // too wide would show; codes from 128 on must come through unchanged.
  EXPECT_EQ(LowerCase("AZ@[`{09.-\x80\x8E\x90\xA5"), "az@[`{09.-\x80\x8E\x90\xA5");
}

TEST(FileNamesTest, ShortenedPathKeepsTheEndInWholeComponents) {
  const std::string d200(200, 'd');
  const std::string e60(60, 'e');
  const std::string x120(120, 'x');
  const std::string y127(127, 'y');
  struct Case {
    const char* comment;
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"a path that fits stays whole", "c:\\dicts\\english.dny", "c:\\dicts\\english.dny"},
      {"255 characters still fit", "c:\\" + std::string(252, 'x'), "c:\\" + std::string(252, 'x')},
      {"the last components that fit, whole",
       "c:\\" + d200 + "\\" + e60 + "\\" + d200 + "\\sub\\english.dny",
       "c:\\...\\" + d200 + "\\sub\\english.dny"},
      {"a component that would only fit in part is left out",
       "c:\\" + d200 + "\\" + e60 + "\\english.dny", "c:\\...\\" + e60 + "\\english.dny"},
      {"not even the last component fits: as much of it as does, from its start",
       "c:\\work\\clock$." + std::string(243, 'e'), "c:\\...\\clock$." + std::string(241, 'e')},
      {"a last component with colons: its final name, which names the device",
       "c:\\work\\&:clo" + std::string(250, 'x') + ":clock$", "c:\\...\\clock$"},
      // Trailing components of 248 characters fill the 255 exactly behind
      // "c:\...\"; one character more and the first of them goes.
      {"the last components that fill the line exactly", "c:\\" + e60 + "\\" + x120 + "\\" + y127,
       "c:\\...\\" + x120 + "\\" + y127},
      {"one character more drops the first of them", "c:\\" + e60 + "\\" + x120 + "x\\" + y127,
       "c:\\...\\" + y127},
  };
  for (const Case& c : cases) {
    const TextLine shown = ShortenedPath(c.path);
    EXPECT_EQ(shown, c.shown) << c.comment;
    EXPECT_LE(shown.size(), kMaxTextLine) << c.comment;
  }
}

// A device name too long to show whole (an extension or a colon make any
// name a device's), in a directory that makes its path longer than a
// TextLine: the name kept keeps the drive and leads back to the device.
TEST(FileNamesTest, AShortenedDeviceNameLeadsBackToTheDevice) {
  fs::path root =
      fs::temp_directory_path() / ("wordkit-names-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "work" / "sub");
  DosFileSystem files(root.string(), (root / "work").string());
  for (const std::string& name : {
           // Not even the final name fits after c:\...\.
           "clock$.english" + std::string(236, '\xE4'),
           // Its final name after a colon.
           "&:clo" + std::string(238, 'X') + ":clock$",
           // A directory and the final name would fit, but lead nowhere
           // from the root.
           "sub\\clock$.english" + std::string(230, '\xE4'),
       }) {
    ASSERT_GT(files.FullPath(name).size(), kMaxTextLine);
    const FileTest test = FileExists(files, name);
    ASSERT_TRUE(test.exists) << name;
    const TextLine accepted = AcceptedFileName(files, name, test.file);
    EXPECT_EQ(accepted.substr(0, 7), "c:\\...\\") << accepted;
    EXPECT_TRUE(LeadsTo(files, accepted, test.file)) << accepted;
  }
  fs::remove_all(root);
}

TEST(FileNamesTest, FilesOfTheKernelsPseudoFileSystemsDoNotExist) {
  // Reading one to test it could take what it holds (/proc/kmsg would
  // lose the kernel's messages); a regular file on a disk exists.
  DosFileSystem files("/", "/");
  for (const char* name : {"c:\\proc\\version", "c:\\proc\\kmsg", "c:\\sys\\kernel\\uevent_seqnum"})
    EXPECT_FALSE(FileExists(files, name).exists) << name;
  // An ordinary file is found through the same drive, so the refusals above do not come from a
  // path that fails to resolve.
  EXPECT_TRUE(FileExists(files, "c:\\etc\\passwd").exists);
}

TEST(FileNamesTest, FileExistsOpensReadOnly) {
  fs::path root =
      fs::temp_directory_path() / ("wordkit-names-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "dir");
  std::ofstream(root / "words.dny") << "a\r\n";
  std::ofstream(root / "locked.dny") << "a\r\n";
  fs::permissions(root / "locked.dny", fs::perms::owner_read | fs::perms::group_read);
  DosFileSystem files(root.string(), root.string());
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"words.dny", true},    {"WORDS.DNY", true}, {"c:\\words.dny", true},
      {"locked.dny", true},  // read-only counts as existing
      {"missing.dny", false}, {"dir", false},      {"nodir\\words.dny", false},
      {"nul", true},          {"prn", true},       {"d:\\words.dny", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(files, c.name).exists, c.exists) << c.name;
  // The console cannot be read, whatever its extension, but is there as a
  // name that a new file would write over; so is a read-only file.
  for (const char* name : {"con", "c:\\CON.DNY"}) {
    EXPECT_FALSE(FileExists(files, name).exists) << name;
    EXPECT_TRUE(FileExists(files, name, OpenAccess::kOverwrite).exists) << name;
  }
  EXPECT_TRUE(FileExists(files, "locked.dny", OpenAccess::kOverwrite).exists);
  EXPECT_FALSE(FileExists(files, "missing.dny", OpenAccess::kOverwrite).exists);
  fs::remove_all(root);
}

}  // namespace
}  // namespace wordkit
