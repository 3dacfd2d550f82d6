// Fuzz target: file-name checks, mask splitting, path expansion and the
// existence test and directory search on whatever text a user could type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/text_line.h"
#include "console/console.h"
#include "console/file_names.h"
#include "console/split_mask.h"
#include "drive/dos_files.h"
#include "process/clock.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "tests/drive_support.h"
#include "tests/fixed_clock.h"
#include "tests/scripted_keyboard.h"

namespace {

using namespace wordkit;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A small drive C: with a current directory, a few files, an alias and
// case twins.
DosFileSystem& Files() {
  static DosFileSystem* files = [] {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "wordkit-file-name-fuzz";
    fs::create_directories(root / "work" / "sub");
    for (const char* name : {"work/words.dny", "work/english-words.dny", "work/.hidden",
                             "work/sub/inner.dny", "work/Twin.DNY", "work/TWIN.dny", "top.txt"})
      std::ofstream(root / name) << "a\r\n";
    return new DosFileSystem(root.string(), (root / "work").string());
  }();
  return *files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextLine name(reinterpret_cast<const char*>(data), std::min(size, kMaxTextLine));
  DosFileSystem& files = Files();

  // CheckFileName writes exactly one whole message line for a refused name
  // and nothing for a good one.
  Screen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  Console console(screen, keys, clock);
  std::string written;
  console.useStandardStreams = true;
  console.standardOutput = [&](std::string_view text) { written += text; };
  if (CheckFileName(console, name)) {
    Check(written.empty());
    std::size_t separator = name.find_last_of("\\:");
    std::string final = separator == std::string::npos ? name : name.substr(separator + 1);
    Check(!final.empty());
    std::size_t dot = final.rfind('.');
    Check((dot == std::string::npos ? final.size() : dot) <= 8);
    Check(dot == std::string::npos || final.size() - dot - 1 <= 3);
    for (char c : name) Check(IsAllowedFileNameChar(static_cast<unsigned char>(c)));
  } else {
    Check(EndsWith(written, "\n"));
    std::string message = written.substr(0, written.size() - 1);
    Check(message == "NO FILENAME" || message == "EXTENSION MUST NOT EXCEED THREE CHARACTERS" ||
          message == "FILENAME " + name + " TOO LONG" ||
          message == "FILENAME " + name + " ILLEGAL" ||
          (StartsWith(message, "CHARACTER ") &&
           EndsWith(message, " NOT ALLOWED IN FILENAME " + name)));
  }

  // Expansion is stable: a full path expands to itself.
  std::string full = files.FullPath(name);
  Check(full.size() >= 3 && full[1] == ':' && full[2] == '\\');
  Check(files.FullPath(full) == full);
  Check(LowerCase(full) == LowerCase(files.FullPath(LowerCase(name))));

  // The mask's parts: a directory ending with a backslash, a name pattern of
  // 8 + 4 at most, upper case.
  const auto [directoryPart, namePart] = SplitMask(files, name);
  Check(directoryPart.size() >= 3 && directoryPart[1] == ':' && directoryPart.back() == '\\');
  Check(!namePart.empty() && namePart.find_first_of("\\:") == std::string::npos);
  std::size_t dot = namePart.find('.');
  Check((dot == std::string::npos ? namePart.size() : dot) <= 8);
  Check(dot == std::string::npos || namePart.size() - dot <= 4);
  for (char c : directoryPart + namePart) Check(!(c >= 'a' && c <= 'z'));

  // Looking at the disk never fails loudly, and finds only listed names.
  if (const FileTest test = FileExists(files, name); test.exists) {
    // An accepted name leads back to the file it was bound to.
    Check(LeadsTo(files, AcceptedFileName(files, name, test.file), test.file));
  }
  if (const TestedName tested = files.TestName(name, OpenAccess::kReadWrite); !tested.result)
    Check(tested.result.Error().hostError != 0);
  DirectorySearch search = files.StartSearch(directoryPart + namePart, kAttrAnyEntry);
  int count = 0;
  while (const std::optional<DirEntry> found = search.Next()) {
    const DirEntry& entry = *found;
    Check(++count <= 16);
    Check(!entry.name.empty() && entry.name.size() <= 12);
    for (char c : entry.name) Check(!(c >= 'a' && c <= 'z'));
  }
  return 0;
}
