/*
 * Puts a file-name question to the user: AskFileName picks the remembered answer by tag, hands
 * AskFile an existence test built on ReadFileTime, and stores what comes back as the new
 * remembered answer.
 */
#include "editor/ask_file_name.h"

#include "drive/dos_files.h"

namespace wordkit::editor {
namespace {

TextLine& RememberedAnswer(EditorState& editor, FilePromptTag tag) {
  return tag == FilePromptTag::kDictionary ? editor.LastDictionaryAnswer
                                           : editor.LastWordFileAnswer;
}

}  // namespace

FileTest ReadFileTime(const DosFileSystem& files, const TextLine& name, OpenAccess access) {
  FileTest test;
  TestedName tested = files.TestName(name, access);
  test.file = std::move(tested.file);
  test.exists = static_cast<bool>(tested.result);
  // A device counts as existing but keeps stamp 0.
  test.stamp = test.exists && !test.file.IsDevice() ? PackFileTime(test.file.status.time) : 0;
  return test;
}

FileAnswer AskFileName(EditorState& editor, const TextLine& prompt, FilePromptTag tag,
                       OpenAccess access) {
  const DosFileSystem& files = editor.files;
  FilePromptOptions options;
  options.existenceTest = [&files, access](const TextLine& name) {
    return ReadFileTime(files, name, access);
  };
  options.palette = kColours;
  TextLine& remembered = RememberedAnswer(editor, tag);
  FileAnswer answer = AskFile(editor.console, files, prompt, remembered, options);
  // Stored even when the name was not accepted, so the next prompt can recall it.
  remembered = answer.remembered;
  return answer;
}

}  // namespace wordkit::editor
