#include "editor/ask_dictionary_name.h"

#include "console/edreabln.h"

namespace wordkit {

void AskDictionaryName(EditorState& editor) {
  TextLine answer;
  AskAgainOnAbort(editor.console, "NAME OF DICTIONARY? ", editor.LastDictionaryAnswer, answer,
                  editor.AbortRequested, editor.StartTime);
  if (!answer.empty()) editor.LastDictionaryAnswer = answer;
  editor.DictionaryName = answer;
  editor.DictionaryFileTime = 0;
  editor.NameAccepted = !answer.empty();
}

}  // namespace wordkit
