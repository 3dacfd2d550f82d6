#include "editor/confirm_and_save.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/file_names.h"
#include "dictionary/text_file.h"
#include "drive/dos_files.h"
#include "drive/replacement_file.h"
#include "process/file_errors.h"
#include "process/program_end.h"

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
  ReleaseWordTable(editor.console, editor.table);
  EndProgram(0);
}

// Whether the host refused a step for want of access, which is no fault of
// the disk.
bool IsRefusal(const FileError& error) { return error.dosError == kDosAccessDenied; }

// A file that cannot be made in its directory: refused there, or the
// directory removed meanwhile, which is no read-only file or device and is
// not called one.
void ReportNotMade(Console& console, bool directoryRemoved, const TextLine& notMade) {
  console.Beep();
  if (!directoryRemoved) console.WriteLine("FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE");
  WriteAlertLine(console, notMade);
}

void ReportBackupNotMade(Console& console, const NamedFile& backup) {
  ReportNotMade(console, DirectoryRemoved(backup.host), "BACKUP " + backup.name + " NOT MADE");
}

// No backup name fits beside the dictionary: told as a backup that the
// host refuses.
void ReportNoBackupName(Console& console, const TextLine& backup) {
  ReportNotMade(console, false, "BACKUP " + backup + " NOT MADE");
}

void ReportNewVersionNotMade(Console& console, const NamedFile& dictionary) {
  ReportNotMade(console, DirectoryRemoved(dictionary.host),
                "NEW VERSION " + dictionary.name + " NOT MADE");
}

[[noreturn]] void ReportFailedClose(EditorState& editor, const TextLine& closeLine) {
  editor.console.Beep();
  editor.console.WriteLine(closeLine);
  editor.console.WriteLine("DISK FULL(?), FILE MAY BE TRUNCATED");
  GiveUp(editor);
}

// Whether the words in the dictionary's host file may have changed since
// the last look (loading, or the look that found the last change): then
// what this look saw becomes the file as last seen, so that one change is
// warned about once. A device never changes.
bool ChangedSinceLastSeen(EditorState& editor) {
  if (editor.dictionary.host.IsDevice()) return false;
  const FileSnapshot now = Snapshot(editor.dictionary.host);
  if (now.SameWords(editor.loadedDictionary)) return false;
  editor.loadedDictionary = now;
  return true;
}

// The files of one save by the names it shows: the dictionary, and its
// backup.
struct SaveNames {
  NamedFile dictionary;
  Backup backup;
};

// The names of one save, from one listing of the dictionary's directory:
// the dictionary's own, as it is listed now (a file that has taken its
// alias meanwhile never lends it its name), and the backup beside it.
// The question before the save showed the name as it was typed; the save
// shows these.
SaveNames NameTheSave(const EditorState& editor) {
  const DosFileSystem& files = editor.files;
  const HostFile& dictionary = editor.dictionary.host;
  SaveNames names{editor.dictionary, {}};
  NamedFile& backup = names.backup.file;
  if (dictionary.IsDevice()) {
    backup.name = BackupName(editor.DictionaryName());
    // A path that does not exist binds no file: the backup is then
    // refused, as Replace refuses a file without a directory.
    if (FileResult<HostFile> bound = files.Bind(backup.name)) backup.host = *std::move(bound);
    return names;
  }
  const std::optional<std::string> hostName = BackupHostName(dictionary.name);
  std::vector<std::string> hostNames{dictionary.name};
  if (hostName) hostNames.push_back(*hostName);
  const std::vector<std::string> listed = files.ListedNames(dictionary, hostNames);
  // A dictionary reached through a link keeps the link's name; its backup
  // lies beside the file the link leads to.
  const std::string& directory = dictionary.dosDirectory;
  const bool ownName = !dictionary.throughLink && !directory.empty();
  if (ownName) names.dictionary.name = ShortenedPath(LowerCase(directory + listed[0]));
  const std::string shownDirectory = directory.empty() ? "C:\\...\\" : directory;
  if (!hostName) {
    // No name for a backup fits beside it.
    backup.name = ShortenedPath(LowerCase(shownDirectory + BackupName(listed[0])));
    names.backup.nameFits = false;
    return names;
  }
  backup.host = Beside(dictionary, *hostName);
  backup.name = ShortenedPath(LowerCase(shownDirectory + listed[1]));
  return names;
}

}  // namespace

TextLine BackupName(const TextLine& name) {
  // Only the file name is cut: a "." in a directory name would otherwise
  // put the backup into another directory.
  std::size_t nameStart = name.find_last_of("\\/:");
  nameStart = nameStart == TextLine::npos ? 0 : nameStart + 1;
  std::size_t dot = name.find('.', nameStart);
  TextLine backup = name.substr(0, dot) + ".bck";
  if (backup.size() > kMaxTextLine) backup.resize(kMaxTextLine);
  return backup;
}

std::optional<std::string> BackupHostName(std::string_view hostName) {
  // A leading dot starts no extension: ".hidden" is all name.
  std::size_t dot = hostName.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = hostName.size();
  const std::string_view extension = hostName.substr(std::min(dot + 1, hostName.size()));
  bool capitals = false;
  bool small = false;
  for (char c : extension) {
    capitals |= c >= 'A' && c <= 'Z';
    small |= c >= 'a' && c <= 'z';
  }
  std::string backup =
      std::string(hostName.substr(0, dot)) + (capitals && !small ? ".BCK" : ".bck");
  if (backup.size() > kMaxHostNameLength) return std::nullopt;
  return backup;
}

TextLine ShownDictionaryName(const TextLine& name) {
  if (name.size() <= kMaxShownNameLength) return name;
  static const TextLine kEllipsis = "...";
  return kEllipsis + name.substr(name.size() - (kMaxShownNameLength - kEllipsis.size()));
}

void MakeBackup(EditorState& editor, const NamedFile& dictionary, std::uint32_t stamp,
                const Backup& target) {
  Console& console = editor.console;
  const HostFile& backupFile = target.file.host;
  const TextLine& backup = target.file.name;

  FileResult<InputFile> opened = OpenRead(dictionary.host);
  if (!opened) {
    console.Beep();
    console.WriteLine("OLD DICTIONARY " + dictionary.name + " CANNOT BE RESET");
    WriteAlertLine(console, "BACKUP " + backup + " NOT MADE");
    return;
  }
  NamedInput oldFile{*std::move(opened), dictionary.name};
  // The backup gets the exact time of the file as it is copied.
  FileResult<FileStatus> oldStatus = FileError{};
  if (!dictionary.host.IsDevice()) oldStatus = oldFile.file.Status();
  const bool haveTime = static_cast<bool>(oldStatus);

  // The copy is a new file beside the backup's name that takes that name
  // only once complete, so an earlier backup stays whole until then; the
  // name itself is replaced, never a file that a link there leads to. The
  // backup is as private as the dictionary.
  // A backup that would be the dictionary itself (the dictionary a link
  // to its own backup's name) cannot be made: the copy would replace the
  // very file it keeps. A second hard link of the dictionary under the
  // backup's name is only a name, replaced like any other.
  if (!target.nameFits) {
    CloseOrRunTimeError(oldFile);
    ReportNoBackupName(console, backup);
    return;
  }
  ReplaceOptions options;
  options.permissionsOf = &dictionary.host;
  const bool isDictionary = SameEntry(backupFile, dictionary.host);
  FileResult<ReplacementFile> replacement = FileError{};
  if (!isDictionary) replacement = Replace(backupFile, options);
  if (!replacement) {
    CloseOrRunTimeError(oldFile);
    ReportBackupNotMade(console, target.file);
    return;
  }
  ReplacementFile& copy = *replacement;

  {
    // Byte for byte: whatever the old file holds, lines of any length and
    // what follows a Ctrl-Z included, is kept.
    TextWriter writer(copy.Sink());
    char block[kTextBufferSize];
    for (;;) {
      int readError = 0;
      const long count = oldFile.file.Read(block, sizeof block, readError);
      if (count < 0) ReadRunTimeError(oldFile, readError);
      if (count == 0) break;
      if (!writer.Write(std::string_view(block, static_cast<std::size_t>(count)))) {
        CloseOrRunTimeError(oldFile);
        console.Beep();
        console.WriteLine("WRITE ERROR (disk full?)");
        WriteAlertLine(console, "BACKUP " + backup + " NOT COMPLETE");
        GiveUp(editor);
      }
    }
    CloseOrRunTimeError(oldFile);
    // The last buffer goes out as the copy is finished, so a full disk
    // that shows there is a failed close.
    if (!writer.Flush())
      ReportFailedClose(editor, "FAILED TO CLOSE BACKUP " + backup + " PROPERLY");
  }

  // The old file's time goes onto the written copy, through the
  // descriptor it was written by, before its one flush to disk makes the
  // bytes and the time durable together and it takes the backup's name.
  if (stamp != 0 && !backupFile.IsDevice() && (!haveTime || !copy.SetTime(oldStatus->time)))
    console.WriteLine("WARNING: CANNOT REVISE " + backup + " DATESTAMP");
  if (!copy.Finish()) ReportFailedClose(editor, "FAILED TO CLOSE " + backup + " PROPERLY");
  // A rename that the host refuses after all (the prompt cannot foresee
  // every rule of access), or a directory removed meanwhile, is a backup
  // that cannot be made, not a full disk: the save goes on without it.
  if (const FileResult<> installed = copy.Install(); !installed) {
    if (IsRefusal(installed.Error()) || DirectoryRemoved(backupFile)) {
      ReportBackupNotMade(console, target.file);
      return;
    }
    ReportFailedClose(editor, "FAILED TO CLOSE " + backup + " PROPERLY");
  }
  console.WriteLine("BACKUP " + backup + " READY");
}

namespace {

// How a save under the lock ended.
enum class SaveEnd {
  kDone,     // saved, or a new version that cannot be made was reported
  kChanged,  // a file took the name of one that was gone: nothing replaced
};

// The backup and the new version, under `lock`, which goes before the
// report of the save.
SaveEnd SaveUnderLock(EditorState& editor, DirectoryLock& lock) {
  Console& console = editor.console;
  const SaveNames names = NameTheSave(editor);
  const TextLine& name = names.dictionary.name;
  const HostFile& dictionary = names.dictionary.host;
  console.WriteLine("WAIT... BACKING UP THE OLD VERSION");
  MakeBackup(editor, names.dictionary, editor.DictionaryFileTime, names.backup);
  console.WriteLine("WAIT... SAVING THE NEW VERSION");

  // The new version goes to a temporary file beside the dictionary and
  // replaces it only once complete and on disk: whatever fails, and even a
  // kill, leaves the old dictionary as it was.
  FileResult<ReplacementFile> replacement = Replace(dictionary);
  if (!replacement) {
    ReportNewVersionNotMade(console, names.dictionary);
    return SaveEnd::kDone;
  }
  ReplacementFile& newFile = *replacement;
  {
    TextWriter writer(newFile.Sink());
    for (std::int32_t position = 1; position <= editor.table.WordCount(); ++position) {
      // Leaving here discards the temporary file.
      if (!writer.WriteLine(editor.table.WordAt(position).Text()))
        RunTimeError(writer.Error().hostError, name);
    }
    // As for the backup, a full disk at the last buffer is a failed close.
    if (!writer.Flush() || !newFile.Finish())
      ReportFailedClose(editor, "FAILED TO CLOSE " + name + " PROPERLY");
    // Where the file was last seen gone, a file that has taken the name
    // since (made where no lock guards a name without a file) is kept.
    const bool wasGone = editor.loadedDictionary.status.kind == FileStatus::Kind::kMissing;
    if (const FileResult<> installed = newFile.Install(!wasGone); !installed) {
      if (wasGone && installed.Error().hostError == EEXIST) {
        newFile.Discard();
        return SaveEnd::kChanged;
      }
      // A rename refused after all, or a directory removed meanwhile,
      // leaves the old version and the words in memory, as a new version
      // that cannot be made does.
      if (IsRefusal(installed.Error()) || DirectoryRemoved(dictionary)) {
        ReportNewVersionNotMade(console, names.dictionary);
        return SaveEnd::kDone;
      }
      ReportFailedClose(editor, "FAILED TO CLOSE " + name + " PROPERLY");
    }
  }
  lock.Release();
  console.WriteLine("DICTIONARY " + name + " READY");
  console.WriteLine("CONTAINS " + std::to_string(editor.table.WordCount()) + " WORDS");
  return SaveEnd::kDone;
}

}  // namespace

void ConfirmAndSave(EditorState& editor) {
  Console& console = editor.console;
  FlushKeyboard(console);
  const TextLine question =
      "CONFIRM SAVING THE CHANGES IN " + ShownDictionaryName(editor.DictionaryName());
  const TextLine changed =
      "WARNING: " + editor.DictionaryName() + " HAS CHANGED SINCE IT WAS LOADED";
  char defaultLetter = 'Y';
  if (editor.DictionaryTruncated) {
    console.WriteLine("WARNING: THE DICTIONARY WILL BE TRUNCATED");
    defaultLetter = 'N';
  }
  if (ChangedSinceLastSeen(editor)) {
    console.WriteLine(changed);
    defaultLetter = 'N';
  }
  if (!AskEditorYesNo(editor, question, defaultLetter)) return;

  // From here to the new version's rename the dictionary and its directory
  // are locked, so that no other wordkit process replaces the dictionary
  // in between; what is on disk is compared once more under the lock. A
  // change found there is shown and the question asked again, without the
  // lock: a yes takes the file as it was when the warning was shown, so a
  // change made while the question waits is shown in its turn, and a file
  // that stays as the warning found it (unreadable, say) is saved over.
  for (;;) {
    DirectoryLock lock = Lock(editor.dictionary.host);
    if (!ChangedSinceLastSeen(editor)) {
      if (SaveUnderLock(editor, lock) == SaveEnd::kDone) return;
      // The file that took the name is what is there now.
      ChangedSinceLastSeen(editor);
    }
    lock.Release();
    console.WriteLine(changed);
    FlushKeyboard(console);
    if (!AskEditorYesNo(editor, question, 'N')) return;
  }
}

}  // namespace wordkit::editor
