// The dictionary-name prompt of the editing cycle.
#pragma once

#include "console/ask_file.h"
#include "editor/editor.h"

namespace wordkit::editor {

// Asks "NAME OF DICTIONARY"; gives the dictionary's name and host file, its
// stamp (DictionaryFileTime) and NameAccepted. A name with a reserved
// extension is refused; one without ".dny" is taken with a warning.
FileAnswer AskDictionaryName(EditorState& editor);

}  // namespace wordkit::editor
