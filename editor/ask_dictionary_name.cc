#include "editor/ask_dictionary_name.h"

#include <optional>
#include <string>

#include "console/file_names.h"
#include "console/reserved_extensions.h"
#include "editor/ask_file_name.h"

namespace wordkit::editor {

FileAnswer AskDictionaryName(EditorState& editor) {
  Console& console = editor.console;
  // The dictionary is replaced when it is saved: one that cannot be (a
  // device but NUL among them) is refused now, before any word is typed
  // for it.
  FileAnswer answer =
      AskFileName(editor, "NAME OF DICTIONARY", FilePromptTag::kDictionary, OpenAccess::kReplace);
  if (!answer.NameAccepted) return answer;

  if (const std::optional<TextLine> rest = FindReservedExtension(answer.file.name)) {
    console.Beep();
    answer.NameAccepted = false;
    console.WriteLine("EXTENSION " + *rest + " IS RESERVED");
    return answer;
  }
  if (LowerCase(answer.file.name).find(".dny") == std::string::npos) {
    console.Beep();
    console.WriteLine("WARNING: NOT A .DNY FILE");
  }
  return answer;
}

}  // namespace wordkit::editor
