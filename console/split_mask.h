// Splitting a directory mask into the directory to search and the name
// pattern to match there.
#pragma once

#include "base/text_line.h"

namespace wordkit {

class DosFileSystem;

// The two parts of a mask: the directory to search, always ending with a
// backslash, and the name pattern to match there, at most 8 characters of
// name and 4 of extension (its dot included), "*.*" when nothing is left.
struct MaskParts {
  TextLine directoryPart;
  TextLine namePart;
};

// Expands `mask` to a full path and splits it after its last backslash or
// colon. So C:\DOS\ and C:\DOS\*.* both mean the contents of C:\DOS, and
// C:\DOS only the entry DOS of C:\.
MaskParts SplitMask(const DosFileSystem& files, const TextLine& mask);

}  // namespace wordkit
