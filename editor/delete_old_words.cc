/*
 * Removes typed words from the table in memory and marks the dictionary as changed; the file
 * itself is not written here.
 */
#include "editor/delete_old_words.h"

#include "console/edreabln.h"
#include "console/file_names.h"
#include "dictionary/dict_word.h"
#include "editor/enter_new_words.h"

namespace wordkit::editor {

void DeleteOldWords(EditorState& editor) {
  if (!AskEditorYesNo(editor, "DELETE (SOME) OLD WORDS", 'N')) return;
  DeleteWords(editor);
}

void DeleteWords(EditorState& editor) {
  Console& console = editor.console;
  for (;;) {
    const TextLine answer =
        AskAgainOnAbort(console, "DELETE WORD (/end TO EXIT)? ", editor.LastWordAnswer);
    if (LowerCase(answer) == "/end") return;
    // Kept before any check, so that a refused word can be recalled and mended; /end has already
    // returned.
    if (!answer.empty()) editor.LastWordAnswer = answer;
    // Tested after the prompt, so deleting the last word still brings one more prompt before the
    // loop ends.
    if (editor.table.WordCount() <= 0) {
      console.WriteLine("DICTIONARY " + editor.DictionaryName() + " IS EMPTY");
      console.Beep();
      return;
    }
    const TextLine candidate = LowerCase(answer);
    // An empty answer fails here without a message, so the beep is its only sign.
    if (!ValidateWord(editor, candidate)) {
      console.Beep();
      continue;
    }
    const WordPlace place = editor.table.FindWord(1, editor.table.WordCount(), DictWord(candidate));
    if (!place.found) {
      console.Beep();
      console.WriteLine("WORD " + candidate + " NOT FOUND");
      continue;
    }
    const DictWord deleted = editor.table.RemoveWordAt(place.position);
    console.WriteLine("DELETED " + std::string(deleted.Text()));
    editor.DictionaryChanged = true;
  }
}

}  // namespace wordkit::editor
