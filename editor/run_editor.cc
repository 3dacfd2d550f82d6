#include "console/edreabln.h"
#include "editor/ask_dictionary_name.h"
#include "editor/editor.h"
#include "editor/load_dictionary.h"

namespace wordkit {

void RunEditor(EditorState& editor) {
  for (;;) {
    editor.DictionaryChanged = false;
    AskDictionaryName(editor);
    if (!editor.NameAccepted) {
      if (AskEditorYesNo(editor, "AGAIN (from beginning)", 'Y')) continue;
      return;
    }
    LoadDictionary(editor);
    if (editor.DictionaryChanged) {
    } else {
      editor.console.WriteLine("NO CHANGES WERE MADE");
    }
    if (!AskEditorYesNo(editor, "AGAIN (from beginning)", 'N')) return;
    editor.console.screen.ClearWindow();
  }
}

}  // namespace wordkit
