// The merger's three file-name prompts: two input dictionaries and the
// merged dictionary. Each asks until a name passes the name checks, then
// may still refuse it for a reason the user can act on (a missing input, a
// name already in use, an existing file, a reserved or unusual extension);
// the caller then asks its AGAIN question.
#pragma once

#include "dictionary/text_line.h"
#include "merger/merger.h"

namespace wordkit::merger {

enum class MergeFileKind { kInputDictionary, kMergedDictionary };

// Asks for one name of the given kind. `name` gets the accepted form of the
// answer: a device name as typed, anything else as its full lower-case path;
// `file` the host file that the answer was found to be.
void AskMergeFile(MergerState& merger, const TextLine& prompt, MergeFileKind kind, TextLine& name,
                  HostFile& file, bool& nameAccepted);

// An input dictionary: any file that can be opened for reading, or the
// null device. A missing file is reported and the directory lister offered.
void AskInputDictionary(MergerState& merger, const TextLine& prompt, TextLine& name, HostFile& file,
                        bool& nameAccepted);

// The merged dictionary: not one of the inputs, and an existing file only
// when the user agrees to overwrite it.
void AskMergedDictionary(MergerState& merger, const TextLine& prompt, TextLine& name,
                         HostFile& file, bool& nameAccepted);

}  // namespace wordkit::merger
