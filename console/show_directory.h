// The directory lister that the file prompts offer when a file is not
// found: masks asked for until 0, each listed five entries to a row with
// attribute letters, paused every so many entries, and closed by a totals
// line with the free space of the drive.
#pragma once

#include <cstdint>

#include "base/text_line.h"
#include "console/console.h"
#include "console/palette.h"

namespace wordkit {

class DosFileSystem;

// Asks for masks and lists each one until the answer is 0. `lastMask` is
// the recall text of the mask prompt; every non-empty answer other than "0"
// replaces it, and the lister gives the one it ends with. The palette's
// alert colours pick out "Enter 0 " on the prompt row.
TextLine ShowDirectory(Console& console, const DosFileSystem& files, std::int16_t pageEntries,
                       const Palette& palette, std::int16_t maxColumn, TextLine lastMask);

// One answer to the mask prompt: the mask to list, the answer without its
// characters of code 32 or below and a to z upper-cased, and the recall
// text that the answer leaves.
struct DirectoryMask {
  TextLine mask;
  TextLine LastMask;
};

// Writes the prompt row and reads one answer under the abort protocol.
DirectoryMask AskDirectoryMask(Console& console, const TextLine& lastMask, const Palette& palette,
                               std::int16_t maxColumn);

// Writes a line for each volume label in the root of `drive` (its first
// letter), with the legend of the attribute letters.
void ShowVolumeLabel(Console& console, const DosFileSystem& files, const TextLine& drive);

// Lists the entries of `directoryPart` that match `namePart`, in the order
// the search gives them, pausing after every `pageEntries` entries, then the
// totals line.
void ListDirectory(Console& console, const DosFileSystem& files, std::int32_t pageEntries,
                   const TextLine& directoryPart, const TextLine& namePart);

}  // namespace wordkit
