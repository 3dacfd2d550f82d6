#include "editor/ask_dictionary_name.h"

#include <string>

#include "console/file_names.h"
#include "console/reserved_extensions.h"
#include "editor/ask_file_name.h"

namespace wordkit::editor {

void AskDictionaryName(EditorState& editor) {
  Console& console = editor.console;
  // The dictionary is replaced when it is saved: one that cannot be is
  // refused now, before any word is typed for it.
  AskFileName(editor, "NAME OF DICTIONARY", "sanatied", editor.DictionaryName, editor.NameAccepted,
              editor.DictionaryFileTime, editor.DictionaryFile, OpenAccess::kReplace);
  if (!editor.NameAccepted) return;

  TextLine rest;
  if (FindReservedExtension(editor.DictionaryName, rest)) {
    console.Beep();
    editor.NameAccepted = false;
    console.WriteLine("EXTENSION " + rest + " IS RESERVED");
    return;
  }
  if (LowerCase(editor.DictionaryName).find(".dny") == std::string::npos) {
    console.Beep();
    console.WriteLine("WARNING: NOT A .DNY FILE");
  }
}

}  // namespace wordkit::editor
