// Entering new words, typed or from a word file, each at its place in the
// table at once.
#pragma once

#include "editor/editor.h"

namespace wordkit::editor {

// Asks whether to enter words and how, then runs the entry.
void EnterNewWords(EditorState& editor);

// Asks for the word file, into WordFileName and WordFile; false when no
// usable file was chosen.
bool AskWordFileName(EditorState& editor);

// The entry loop, in the mode that FromKeyboard gives.
void EnterWords(EditorState& editor);

// Checks a lower-cased candidate; writes its own messages in the form that
// FromKeyboard selects. True when it is a valid dictionary word.
bool ValidateWord(EditorState& editor, const TextLine& candidate);

}  // namespace wordkit::editor
