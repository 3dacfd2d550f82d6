// The dictionary-name prompt of the editing cycle.
#pragma once

#include "editor/editor.h"

namespace wordkit::editor {

// Asks "NAME OF DICTIONARY"; gives DictionaryName, NameAccepted and
// DictionaryFileTime. A name with a reserved extension is refused; one
// without ".dny" is taken with a warning.
void AskDictionaryName(EditorState& editor);

}  // namespace wordkit::editor
