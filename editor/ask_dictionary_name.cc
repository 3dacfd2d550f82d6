#include "editor/ask_dictionary_name.h"

#include <string>

#include "console/file_names.h"
#include "editor/ask_file_name.h"

namespace wordkit {

void AskDictionaryName(EditorState& editor) {
  Console& console = editor.console;
  AskFileName(editor, "NAME OF DICTIONARY", "sanatied", editor.DictionaryName, editor.NameAccepted,
              editor.DictionaryFileTime);
  if (!editor.NameAccepted) return;

  const TextLine lowerName = LowerCase(editor.DictionaryName);
  // The rest reported is from the last extension of the list that occurs.
  bool reserved = false;
  std::size_t position = 0;
  for (const char* extension : ReservedExtensions) {
    std::size_t found = lowerName.find(extension);
    if (found == std::string::npos) continue;
    reserved = true;
    position = found;
  }
  if (reserved) {
    console.Beep();
    editor.NameAccepted = false;
    console.WriteLine("EXTENSION " + editor.DictionaryName.substr(position) + " IS RESERVED");
    return;
  }
  if (lowerName.find(".dny") == std::string::npos) {
    console.Beep();
    console.WriteLine("WARNING: NOT A .DNY FILE");
  }
}

}  // namespace wordkit
