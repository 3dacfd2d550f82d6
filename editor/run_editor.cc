/*
 * Repeats the dialogue of naming, loading, editing and saving a dictionary on one shared
 * EditorState until another round is declined.
 */
#include "console/console.h"
#include "editor/ask_dictionary_name.h"
#include "editor/confirm_and_save.h"
#include "editor/delete_old_words.h"
#include "editor/editor.h"
#include "editor/enter_new_words.h"
#include "editor/load_dictionary.h"

namespace wordkit::editor {

void RunEditor(EditorState& editor) {
  for (;;) {
    // The state outlives the round; a flag left set would send an unedited dictionary to
    // ConfirmAndSave.
    editor.DictionaryChanged = false;
    const FileAnswer dictionary = AskDictionaryName(editor);
    editor.dictionary = dictionary.file;
    editor.DictionaryFileTime = dictionary.stamp;
    if (!dictionary.NameAccepted) {
      if (AskEditorYesNo(editor, "AGAIN (from beginning)", 'Y')) continue;
      return;
    }
    // A failed check ends the program in here, so editing never starts on a rejected table.
    LoadDictionary(editor);
    EnterNewWords(editor);
    DeleteOldWords(editor);
    if (editor.DictionaryChanged) {
      ConfirmAndSave(editor);
    } else {
      editor.console.WriteLine("NO CHANGES WERE MADE");
    }
    if (!AskEditorYesNo(editor, "AGAIN (from beginning)", 'N')) return;
    // The retry after a refused name skips this clearing.
    editor.console.screen.ClearWindow();
  }
}

}  // namespace wordkit::editor
