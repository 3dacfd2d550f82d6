// Loading a dictionary into the word table, with or without checking it.
#pragma once

#include "editor/editor.h"

namespace wordkit::editor {

// Asks "CHECK DICTIONARY" and loads DictionaryName in the mode chosen,
// filling the table and setting DictionaryTruncated. A dictionary that
// fails its check (or holds no line) ends the program after the table is
// released.
void LoadDictionary(EditorState& editor);

// Reads every line and checks it against the word rules: letters a to z,
// strictly ascending, no duplicates. Lines over MaxWordLength are cut with a
// warning. At the first fatal fault the table is emptied and reading stops.
void LoadAndCheck(EditorState& editor);

// Reads the first MaxWordLength characters of every line into the table,
// testing nothing.
void LoadPlain(EditorState& editor);

}  // namespace wordkit::editor
