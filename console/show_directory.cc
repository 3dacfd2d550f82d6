/*
 * Runs a loop of prompt, volume label and listing. Each answer yields two texts: the recall text,
 * which goes back into the next prompt, and the cleaned mask, which SplitMask divides into a
 * directory and a name part for the searches. Entries are written as the search delivers them,
 * with nothing collected or sorted, so a pause falls in the middle of a running search.
 */
#include "console/show_directory.h"

#include <optional>
#include <string>

#include "console/edreabln.h"
#include "console/split_mask.h"
#include "drive/dos_files.h"

namespace wordkit {
namespace {

// An 8.3 name takes up to 12 characters and the letters d, h and r three more, so the longest
// field fills all 15 with no blank behind it. Five fields take 75 columns.
constexpr std::size_t kFieldWidth = 15;
constexpr std::int32_t kEntriesPerRow = 5;
constexpr int kEnter = 13;
constexpr int kBackspace = 8;

// The pause between pages: a whole line is read, echoed and thrown away;
// Enter ends it.
void WaitForReturn(Console& console) {
  console.Write("Return to continue ");
  // The column behind the prompt is the limit for Backspace, which must not rub out the prompt
  // itself.
  const int start = console.screen.WhereX();
  for (;;) {
    int key = console.ReadKey();
    if (key == kEnter) break;
    // Left unread, the scan code would be taken for a key of its own on the next turn.
    if (key == 0) {
      // An extended key, with its scan code: nothing to echo.
      if (console.KeyPressed()) console.ReadKey();
    } else if (key == kBackspace) {
      if (console.screen.WhereX() > start) console.Write("\b \b");
    } else if (key >= 32 && key <= 254 && console.screen.WhereX() < kScreenColumns) {
      // Echo stops at the last column, so the text cannot wrap and the column test for Backspace
      // stays valid.
      console.Write(std::string(1, static_cast<char>(key)));
    }
  }
  console.WriteLine();
}

// Pads on the left, so 152 in width 4 gets one blank; a number wider than the field stays whole.
std::string RightAligned(std::int32_t number, std::size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

DirectoryMask AskDirectoryMask(Console& console, const TextLine& lastMask, const Palette& palette,
                               std::int16_t maxColumn) {
  console.Write("Enter a directory mask, e.g. *.* (");
  SetAlertColours(console, palette);
  console.Write("Enter 0 ");
  SetNormalColours(console, palette);
  console.WriteLine("to exit directory)");

  // The console's one abort flag serves the mask prompt as well: the prompt
  // that offered the lister has its answer already, and every prompt leaves
  // the flag clear.
  const TextLine answer = AskAgainOnAbort(console, "? ", lastMask, maxColumn);
  // The recall text keeps the answer as typed, blanks included. Only an empty answer or a bare 0
  // leaves the old one, so " 0 " replaces it although its mask is 0 too.
  DirectoryMask result{TextLine(), !answer.empty() && answer != "0" ? answer : lastMask};
  for (char c : answer) {
    // Where char is signed, codes from 128 on would be negative and be dropped as control
    // characters without this cast.
    const unsigned char code = static_cast<unsigned char>(c);
    if (code <= 32) continue;
    result.mask.push_back(UpperAscii(c));
  }
  return result;
}

void ShowVolumeLabel(Console& console, const DosFileSystem& files, const TextLine& drive) {
  const std::string letter = drive.substr(0, 1);
  DirectorySearch search = files.StartSearch(letter + ":\\*.*", kAttrAnyEntry);
  while (const std::optional<DirEntry> found = search.Next()) {
    const DirEntry& entry = *found;
    // The search returns entries of every kind, so labels are picked by their attribute bit.
    if ((entry.attributes & kAttrVolumeLabel) == 0) continue;
    // A label is kept as an 8.3 name; it is shown run together.
    std::string label = entry.name;
    std::size_t dot = label.find('.');
    if (dot != std::string::npos) label.erase(dot, 1);
    console.WriteLine("Volume in drive " + letter + " is " + label +
                      "  (d=directory, h=hidden, r=readonly)");
  }
}

void ListDirectory(Console& console, const DosFileSystem& files, std::int32_t pageEntries,
                   const TextLine& directoryPart, const TextLine& namePart) {
  std::int32_t listed = 0, fileCount = 0, directoryCount = 0;
  DirectorySearch search = files.StartSearch(directoryPart + namePart, kAttrAnyEntry);
  while (const std::optional<DirEntry> found = search.Next()) {
    const DirEntry& entry = *found;
    // Labels take no field and enter neither count; "." and ".." do count as directories.
    if (entry.attributes & kAttrVolumeLabel) continue;
    std::string field = entry.name;
    if (entry.attributes & kAttrDirectory) {
      ++directoryCount;
      field += 'd';
    } else {
      ++fileCount;
    }
    if (entry.attributes & kAttrHidden) field += 'h';
    if (entry.attributes & kAttrReadOnly) field += 'r';
    if (field.size() < kFieldWidth) field.append(kFieldWidth - field.size(), ' ');
    console.Write(field);

    ++listed;
    // The row ends before the pause, so with a page size that is a multiple of five the prompt
    // gets a row of its own. A page size of 0 or less means no pauses, and testing it first keeps
    // the remainder from dividing by zero.
    if (listed % kEntriesPerRow == 0) console.WriteLine();
    if (pageEntries > 0 && listed % pageEntries == 0) WaitForReturn(console);
  }
  // A full last row was ended in the loop, and an empty listing has no row to end.
  if (listed % kEntriesPerRow != 0) console.WriteLine();

  console.Write(RightAligned(fileCount, 4) + " files, " + std::to_string(directoryCount) +
                " directories");
  const char letter = directoryPart.empty() ? '@' : directoryPart[0];
  // C gives 3, and an empty directory part gives 0 by way of '@', the character before A. The
  // letter must be upper case, as AskDirectoryMask leaves it.
  const int drive = letter - 'A' + 1;
  if (std::optional<Space> space = files.DriveSpace(drive)) {
    // The space of the file system that holds the directory itself, where
    // it exists; otherwise that of the drive's root.
    if (const std::optional<Space> directorySpace = files.DiskSpace(directoryPart))
      space = directorySpace;
    console.Write(", " + std::to_string(space->freeBytes) + " bytes free of " +
                  std::to_string(space->totalBytes) + " on " + std::string(1, letter) + ":");
  }
  console.WriteLine();
}

TextLine ShowDirectory(Console& console, const DosFileSystem& files, std::int16_t pageEntries,
                       const Palette& palette, std::int16_t maxColumn, TextLine lastMask) {
  for (;;) {
    const DirectoryMask answer = AskDirectoryMask(console, lastMask, palette, maxColumn);
    lastMask = answer.LastMask;
    const MaskParts parts = SplitMask(files, answer.mask);
    // The test is on the cleaned mask, so 0 between blanks ends the loop too, after its recall
    // text has been taken over.
    if (answer.mask == "0") return lastMask;
    ShowVolumeLabel(console, files, parts.directoryPart);
    console.WriteLine("Directory using mask " + parts.directoryPart + parts.namePart);
    ListDirectory(console, files, pageEntries, parts.directoryPart, parts.namePart);
  }
}

}  // namespace wordkit
