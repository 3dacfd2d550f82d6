#include "editor/ask_file_name.h"

#include "console/file_names.h"
#include "console/show_directory.h"
#include "platform/dos_files.h"

namespace wordkit::editor {
namespace {

constexpr std::int16_t kDirectoryPageEntries = 80;
constexpr std::int16_t kMaxColumn = 79;

// The remembered answer that a prompt's tag selects.
TextLine& RememberedAnswer(EditorState& editor, const TextLine& tag, TextLine& none) {
  if (tag == "sanatied") return editor.LastDictionaryAnswer;
  if (tag == "uudstied") return editor.LastWordFileAnswer;
  return none;
}

}  // namespace

void ReadFileTime(const DosFileSystem& files, const TextLine& name, bool& exists,
                  std::uint32_t& stamp, HostFile& file, OpenAccess access) {
  FileError error;
  exists = files.TestOpen(name, access, file, error);
  stamp = exists && !file.IsDevice() ? PackFileTime(file.status.time) : 0;
}

void AskFileName(EditorState& editor, const TextLine& prompt, const TextLine& tag, TextLine& name,
                 bool& ok, std::uint32_t& stamp, HostFile& file, OpenAccess access) {
  Console& console = editor.console;
  const DosFileSystem& files = editor.files;
  TextLine untagged;
  TextLine& remembered = RememberedAnswer(editor, tag, untagged);
  TextLine offered;
  name = AskUsableFileName(console, files, prompt, remembered, true, offered);

  ok = true;
  bool exists = false;
  ReadFileTime(files, name, exists, stamp, file, access);
  name = AcceptedFileName(files, name, file);
  if (exists) return;

  console.Beep();
  ok = false;
  console.WriteLine("FILE " + name + " NOT FOUND or IS PROTECTED");
  if (AskEditorYesNo(editor, "DIRECTORY", 'N'))
    ShowDirectory(console, editor.files, kDirectoryPageEntries, kNormalText, kNormalBackground,
                  kAlertText, kAlertBackground, kMaxColumn, offered);
}

}  // namespace wordkit::editor
