// The merger's three file-name prompts: two input dictionaries and the
// merged dictionary. Each asks until a name passes the name checks, then
// may still refuse it for a reason the user can act on (a missing input, a
// name already in use, an existing file, a reserved or unusual extension);
// the caller then asks its AGAIN question.
#pragma once

#include "base/text_line.h"
#include "console/ask_file.h"
#include "merger/merger.h"

namespace wordkit::merger {

// Which of the cycle's three prompts is asked. The first two ask for an
// input dictionary and the last for the merged one; each recalls its own
// remembered answer: LastFirstAnswer for the first, LastSecondAnswer for
// the second, LastMergedAnswer for the merged dictionary.
enum class MergePrompt { kFirstDictionary, kSecondDictionary, kMergedDictionary };

// Asks for one name. The answer's file holds the accepted form of the
// name, a device name as typed and anything else its full lower-case path,
// and the host file that the name was found to be.
FileAnswer AskMergeFile(MergerState& merger, const TextLine& prompt, MergePrompt which);

// An input dictionary: any file that can be opened for reading, or the
// null device. A missing file is reported and the directory lister offered.
FileAnswer AskInputDictionary(MergerState& merger, const TextLine& prompt, MergePrompt which);

// The merged dictionary: not one of the inputs, and an existing file only
// when the user agrees to overwrite it.
FileAnswer AskMergedDictionary(MergerState& merger, const TextLine& prompt);

}  // namespace wordkit::merger
