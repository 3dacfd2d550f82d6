// Deleting words at the keyboard, each removed from the table at once.
#pragma once

#include "editor/editor.h"

namespace wordkit::editor {

// Asks "DELETE (SOME) OLD WORDS" and, on yes, runs the deletion.
void DeleteOldWords(EditorState& editor);

// The deletion loop: one typed word per prompt until /end or an empty table.
void DeleteWords(EditorState& editor);

}  // namespace wordkit::editor
