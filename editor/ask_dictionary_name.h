// The dictionary-name prompt of the editing cycle.
#pragma once

#include <array>

#include "editor/editor.h"

namespace wordkit {

// Extensions that a dictionary name may not hold anywhere: backups, and
// files that are no dictionaries at all.
inline constexpr std::array<const char*, 5> ReservedExtensions = {".bck", ".bak", ".bat", ".com",
                                                                  ".exe"};

// Asks "NAME OF DICTIONARY"; gives DictionaryName, NameAccepted and
// DictionaryFileTime. A name with a reserved extension is refused; one
// without ".dny" is taken with a warning.
void AskDictionaryName(EditorState& editor);

}  // namespace wordkit
