#include "editor/confirm_and_save.h"

#include <string>

#include "console/edreabln.h"
#include "dictionary/text_file.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"

namespace wordkit {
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

// The old dictionary is only read; a failed close of it is a fault of the
// host.
void CloseOldDictionary(InputFile& file, const TextLine& name) {
  int error = 0;
  if (!file.Close(error)) RunTimeError(error, name);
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
  DosFileSystem& files = *editor.files;
  const TextLine backup = BackupName(name);

  InputFile oldFile;
  FileError error;
  if (!files.OpenRead(name, oldFile, error)) {
    console.Beep();
    console.WriteLine("OLD DICTIONARY " + name + " CANNOT BE RESET");
    WriteAlertLine(console, "BACKUP " + backup + " NOT MADE");
    return;
  }
  // The backup gets the old file's time exactly; the packed stamp, which
  // holds only even seconds, is the fallback.
  FileTime oldTime;
  bool haveTime = false;
  if (stamp != 0) {
    FileError timeError;
    haveTime = files.GetFileTime(name, oldTime, timeError) || UnpackFileTime(stamp, oldTime);
  }

  // A backup name that leads to the dictionary itself (a link) would empty
  // the dictionary before it is copied: such a backup cannot be made.
  OutputFile backupFile;
  if (files.SameFile(backup, name) || !files.Create(backup, backupFile, error)) {
    CloseOldDictionary(oldFile, name);
    console.Beep();
    console.WriteLine("FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE");
    WriteAlertLine(console, "BACKUP " + backup + " NOT MADE");
    return;
  }

  {
    TextReader reader(oldFile, name);
    TextWriter writer(backupFile);
    TextLine line;
    while (!reader.AtEnd()) {
      reader.ReadLine(MaxTextLine, line);
      if (!writer.WriteLine(line)) {
        CloseOldDictionary(oldFile, name);
        console.Beep();
        console.WriteLine("WRITE ERROR (disk full?)");
        WriteAlertLine(console, "BACKUP " + backup + " NOT COMPLETE");
        GiveUp(editor);
      }
    }
    CloseOldDictionary(oldFile, name);
    // The last buffer goes out as the backup is closed, so a full disk
    // that shows there is a failed close.
    const bool flushed = writer.Flush();
    int closeError = 0;
    const bool closed = backupFile.Close(closeError);
    if (!flushed || !closed)
      ReportFailedClose(editor, "FAILED TO CLOSE BACKUP " + backup + " PROPERLY");
  }

  InputFile reopened;
  if (!files.OpenRead(backup, reopened, error)) RunTimeError(error.hostError, backup);
  if (stamp != 0) {
    FileError timeError;
    if (!haveTime || !files.SetFileTime(backup, oldTime, timeError))
      console.WriteLine("WARNING: CANNOT REVISE " + backup + " DATESTAMP");
  }
  int closeError = 0;
  if (!reopened.Close(closeError))
    ReportFailedClose(editor, "FAILED TO CLOSE " + backup + " PROPERLY");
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
  if (!AskEditorYesNo(editor, question, defaultLetter)) return;

  console.WriteLine("WAIT... BACKING UP THE OLD VERSION");
  MakeBackup(editor, name, fileTime);
  console.WriteLine("WAIT... SAVING THE NEW VERSION");

  // The new version goes to a temporary file beside the dictionary and
  // replaces it only once complete and on disk: whatever fails, and even a
  // kill, leaves the old dictionary as it was.
  ReplacementFile newFile;
  FileError error;
  if (!editor.files->Replace(name, newFile, error)) {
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

}  // namespace wordkit
