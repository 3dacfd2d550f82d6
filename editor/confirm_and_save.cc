#include "editor/confirm_and_save.h"

#include <string>

#include "console/console.h"
#include "console/file_names.h"
#include "dictionary/text_file.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"

namespace wordkit::editor {
namespace {

// A line whose text stands out in the alert colours; the line end is
// written in the normal colours, so the rest of the row stays plain.
void WriteAlertLine(Console& console, const TextLine& text) {
  UseAlertColours(console);
  console.Write(text);
  UseNormalColours(console);
  console.WriteLine();
}

// A save that cannot be finished any more: the table goes back and the
// program ends.
[[noreturn]] void GiveUp(EditorState& editor) {
  ReleaseWordTable(editor.console, editor.Table);
  EndProgram(0);
}

[[noreturn]] void ReportFailedClose(EditorState& editor, const TextLine& closeLine) {
  editor.console.Beep();
  editor.console.WriteLine(closeLine);
  editor.console.WriteLine("DISK FULL(?), FILE MAY BE TRUNCATED");
  GiveUp(editor);
}

// The backup's host file, and the name it is shown under. It lies beside
// the dictionary's host file under that file's host name with BackupName
// applied, so it never reaches another file through an alias, and its name
// is the one it is listed under there. A device's backup is the device
// that BackupName of its name names.
TextLine BindBackup(const EditorState& editor, const TextLine& name, HostFile& backupFile) {
  const DosFileSystem& files = editor.files;
  const HostFile& dictionary = editor.DictionaryFile;
  if (dictionary.IsDevice()) {
    const TextLine backup = BackupName(name);
    FileError error;
    files.Bind(backup, backupFile, error);
    return backup;
  }
  const std::string hostName = dictionary.path.substr(dictionary.path.rfind('/') + 1);
  backupFile = files.Beside(dictionary, BackupName(hostName));
  return ToTextLine(name.substr(0, name.rfind('\\') + 1) +
                    LowerCase(files.ListedNameOf(backupFile)));
}

// Whether the dictionary's host file is another file now, or was written
// to, since it was loaded.
bool ChangedSinceLoaded(const EditorState& editor) {
  const HostFile& dictionary = editor.DictionaryFile;
  if (dictionary.IsDevice()) return false;
  FileStatus now;
  int error = 0;
  return !ReadStatus(dictionary.path, true, now, error) || !now.Unchanged(editor.LoadedDictionary);
}

}  // namespace

TextLine BackupName(const TextLine& name) {
  // Only the file name is cut: a "." in a directory name would otherwise
  // put the backup into another directory.
  std::size_t nameStart = name.find_last_of("\\/:");
  nameStart = nameStart == TextLine::npos ? 0 : nameStart + 1;
  std::size_t dot = name.find('.', nameStart);
  TextLine backup = name.substr(0, dot) + ".bck";
  if (backup.size() > MaxTextLine) backup.resize(MaxTextLine);
  return backup;
}

TextLine ShownDictionaryName(const TextLine& name) {
  if (name.size() <= kMaxShownNameLength) return name;
  static const TextLine kEllipsis = "...";
  return kEllipsis + name.substr(name.size() - (kMaxShownNameLength - kEllipsis.size()));
}

void MakeBackup(EditorState& editor, const TextLine& name, std::uint32_t stamp) {
  Console& console = editor.console;
  const DosFileSystem& files = editor.files;
  const HostFile& dictionary = editor.DictionaryFile;
  HostFile backupFile;
  const TextLine backup = BindBackup(editor, name, backupFile);

  InputFile oldFile;
  FileError error;
  if (!files.OpenRead(dictionary, oldFile, error)) {
    console.Beep();
    console.WriteLine("OLD DICTIONARY " + name + " CANNOT BE RESET");
    WriteAlertLine(console, "BACKUP " + backup + " NOT MADE");
    return;
  }
  // The backup gets the exact time of the file as it is copied.
  FileStatus oldStatus;
  const bool haveTime = !dictionary.IsDevice() && oldFile.Status(oldStatus, error);

  // The copy is a new file beside the backup's name that takes that name
  // only once complete, so an earlier backup stays whole until then; the
  // name itself is replaced, never a file that a link there leads to. The
  // backup is as private as the dictionary.
  ReplacementFile copy;
  ReplaceOptions options;
  options.throughLinks = false;
  options.permissionsOf = &dictionary;
  const bool isDictionary = !backupFile.IsDevice() && backupFile.path == dictionary.path;
  if (isDictionary || !files.Replace(backupFile, copy, error, options)) {
    CloseOrRunTimeError(oldFile, name);
    console.Beep();
    console.WriteLine("FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE");
    WriteAlertLine(console, "BACKUP " + backup + " NOT MADE");
    return;
  }

  {
    // Byte for byte: whatever the old file holds, lines of any length and
    // what follows a Ctrl-Z included, is kept.
    TextWriter writer(copy.Sink());
    char block[TextBufferSize];
    for (;;) {
      int readError = 0;
      const long count = oldFile.Read(block, sizeof block, readError);
      if (count < 0) RunTimeError(readError, name);
      if (count == 0) break;
      if (!writer.Write(std::string_view(block, static_cast<std::size_t>(count)))) {
        CloseOrRunTimeError(oldFile, name);
        console.Beep();
        console.WriteLine("WRITE ERROR (disk full?)");
        WriteAlertLine(console, "BACKUP " + backup + " NOT COMPLETE");
        GiveUp(editor);
      }
    }
    CloseOrRunTimeError(oldFile, name);
    // The last buffer goes out as the copy is closed, so a full disk that
    // shows there is a failed close.
    if (!writer.Flush() || !copy.Finish(error))
      ReportFailedClose(editor, "FAILED TO CLOSE BACKUP " + backup + " PROPERLY");
  }

  if (!backupFile.IsDevice()) {
    // The old file's time goes onto the finished copy before it takes the
    // backup's name.
    InputFile reopened;
    OpenOrRunTimeError(files, copy.Temporary(), reopened, backup);
    if (stamp != 0 && (!haveTime || !reopened.SetTime(oldStatus.time, error)))
      console.WriteLine("WARNING: CANNOT REVISE " + backup + " DATESTAMP");
    if (!reopened.Close(error) || !copy.Install(error))
      ReportFailedClose(editor, "FAILED TO CLOSE " + backup + " PROPERLY");
  }
  console.WriteLine("BACKUP " + backup + " READY");
}

void ConfirmAndSave(EditorState& editor, bool dictionaryTruncated, std::uint32_t fileTime) {
  Console& console = editor.console;
  const TextLine& name = editor.DictionaryName;
  FlushKeyboard(console);
  const TextLine question = "CONFIRM SAVING THE CHANGES IN " + ShownDictionaryName(name);
  char defaultLetter = 'Y';
  if (dictionaryTruncated) {
    console.WriteLine("WARNING: THE DICTIONARY WILL BE TRUNCATED");
    defaultLetter = 'N';
  }
  if (ChangedSinceLoaded(editor)) {
    console.WriteLine("WARNING: " + name + " HAS CHANGED SINCE IT WAS LOADED");
    defaultLetter = 'N';
  }
  if (!AskEditorYesNo(editor, question, defaultLetter)) return;

  console.WriteLine("WAIT... BACKING UP THE OLD VERSION");
  MakeBackup(editor, name, fileTime);
  console.WriteLine("WAIT... SAVING THE NEW VERSION");

  // The new version goes to a temporary file beside the dictionary and
  // replaces it only once complete and on disk: whatever fails, and even a
  // kill, leaves the old dictionary as it was.
  ReplacementFile newFile;
  FileError error;
  if (!editor.files.Replace(editor.DictionaryFile, newFile, error)) {
    console.Beep();
    console.WriteLine("FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE");
    WriteAlertLine(console, "NEW VERSION " + name + " NOT MADE");
    return;
  }
  {
    TextWriter writer(newFile.Sink());
    for (std::int32_t position = 1; position <= editor.WordCount; ++position) {
      // Leaving here discards the temporary file.
      if (!writer.WriteLine(editor.Table.WordAt(position).Text()))
        RunTimeError(writer.Error(), name);
    }
    // As for the backup, a full disk at the last buffer is a failed close.
    if (!writer.Flush() || !newFile.Commit(error))
      ReportFailedClose(editor, "FAILED TO CLOSE " + name + " PROPERLY");
  }
  console.WriteLine("DICTIONARY " + name + " READY");
  console.WriteLine("CONTAINS " + std::to_string(editor.WordCount) + " WORDS");
}

}  // namespace wordkit::editor
