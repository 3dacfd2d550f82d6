#include "console/split_mask.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "drive/dos_files.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;

TEST(SplitMaskTest, DirectoryAndNameParts) {
  fs::path root =
      fs::temp_directory_path() / ("wordkit-mask-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "work" / "dicts");
  DosFileSystem files(root.string(), (root / "work" / "dicts").string());
  const std::string deep = "C:\\" + std::string(40, 'A') + "\\" + std::string(40, 'B') + "\\";
  const struct {
    std::string mask;
    const char* directoryPart;
    const char* namePart;
  } cases[] = {
      {"", "C:\\WORK\\DICTS\\", "*.*"},         // the current directory
      {"*.dny", "C:\\WORK\\DICTS\\", "*.DNY"},  // upper case
      {"C:\\DOS\\", "C:\\DOS\\", "*.*"},        // a directory's contents
      {"C:\\DOS\\*.*", "C:\\DOS\\", "*.*"},
      {"C:\\DOS", "C:\\", "DOS"},          // the entry DOS itself
      {"C:", "C:\\WORK\\DICTS\\", "*.*"},  // bare drive
      {"d:", "D:\\", "*.*"},               // another drive: its root
      {"\\", "C:\\", "*.*"},               // the root
      {"..\\*.*", "C:\\WORK\\", "*.*"},    // relative parts resolved
      {"..", "C:\\", "WORK"},
      {".", "C:\\WORK\\", "DICTS"},
      {"LONGFILENAME.TEXT", "C:\\WORK\\DICTS\\", "LONGFILE.TEX"},  // 8 and a dot with 3
      {"A.B.C", "C:\\WORK\\DICTS\\", "A.B.C"},  // the first dot starts the extension
      {"A.B.CD", "C:\\WORK\\DICTS\\", "A.B.C"},
      {".DNY", "C:\\WORK\\DICTS\\", ".DNY"},     // empty name
      {"WORDS.", "C:\\WORK\\DICTS\\", "WORDS"},  // the trailing dot goes
      {"sub\\\\a?c.*", "C:\\WORK\\DICTS\\SUB\\", "A?C.*"},
      {deep + "*.dny", deep.c_str(), "*.DNY"},  // a deep directory is kept whole
  };
  for (const auto& c : cases) {
    const MaskParts parts = SplitMask(files, c.mask);
    EXPECT_EQ(parts.directoryPart, c.directoryPart) << c.mask;
    EXPECT_EQ(parts.namePart, c.namePart) << c.mask;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace wordkit
