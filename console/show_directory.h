// The directory lister that the file prompts offer when a file is not
// found: masks asked for until 0, each listed five entries to a row with
// attribute letters, paused every so many entries, and closed by a totals
// line with the free space of the drive.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "dictionary/text_line.h"

namespace wordkit {

class DosFileSystem;

// Asks for masks and lists each one until the answer is 0. `lastMask` is
// the recall text of the mask prompt; every non-empty answer other than "0"
// replaces it. The mark colours pick out "Enter 0 " on the prompt row.
void ShowDirectory(Console& console, DosFileSystem& files, std::int16_t pageEntries, int normalText,
                   int normalBackground, int markText, int markBackground, std::int16_t maxColumn,
                   TextLine& lastMask);

// Writes the prompt row and reads one answer under the abort protocol.
// `mask` is the answer without its characters of code 32 or below, a to z
// upper-cased.
void AskDirectoryMask(Console& console, TextLine& mask, TextLine& lastMask, int normalText,
                      int normalBackground, int markText, int markBackground,
                      std::int16_t maxColumn);

// Writes a line for each volume label in the root of `drive` (its first
// letter), with the legend of the attribute letters.
void ShowVolumeLabel(Console& console, DosFileSystem& files, const TextLine& drive);

// Lists the entries of `directoryPart` that match `namePart`, in the order
// the search gives them, pausing after every `pageEntries` entries, then the
// totals line.
void ListDirectory(Console& console, DosFileSystem& files, std::int32_t pageEntries,
                   const TextLine& directoryPart, const TextLine& namePart);

}  // namespace wordkit
