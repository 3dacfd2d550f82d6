// The dictionary-name prompt of the editing cycle.
#pragma once

#include "editor/editor.h"

namespace wordkit {

// Asks "NAME OF DICTIONARY"; gives DictionaryName, NameAccepted and
// DictionaryFileTime.
void AskDictionaryName(EditorState& editor);

}  // namespace wordkit
