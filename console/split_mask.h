// Splitting a directory mask into the directory to search and the name
// pattern to match there.
#pragma once

#include "dictionary/text_line.h"

namespace wordkit {

class DosFileSystem;

// Expands `mask` to a full path and splits it after its last backslash or
// colon. The directory part always ends with a backslash; the name part is
// at most 8 characters of name and 4 of extension (its dot included), and
// "*.*" when nothing is left. So C:\DOS\ and C:\DOS\*.* both mean the
// contents of C:\DOS, and C:\DOS only the entry DOS of C:\.
void SplitMask(DosFileSystem& files, const TextLine& mask, TextLine& directoryPart,
               TextLine& namePart);

}  // namespace wordkit
