// Saving an edited dictionary: the old file is copied to a backup with its
// date and time, then the table is written as the new version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_line.h"
#include "editor/editor.h"

namespace wordkit::editor {

// Asks to save the changes (default N after a load that lost words,
// DictionaryTruncated, or when the dictionary's file has changed since it
// was loaded) and, on yes, makes the backup, dated DictionaryFileTime, and
// writes the new version. The new version is written beside the
// dictionary and put in its place only when it is complete and on disk,
// so a failure leaves the old file as it was. Returns after a save, a no,
// and a new version that the host refuses; the other failures end the
// program after releasing the table. The editor's state keeps the
// dictionary's name as typed: the save's messages show it as its
// directory lists it now.
void ConfirmAndSave(EditorState& editor);

// Where a dictionary's backup goes: the name the messages show, and the
// host file beside the dictionary's (BackupHostName of its host name; for
// a device, what BackupName of its name binds to, or no file when it binds
// nothing).
struct Backup {
  NamedFile file;
  // False when no backup name fits beside the dictionary: the host file is
  // then none, and no backup is made.
  bool nameFits = true;
};

// Copies the dictionary's file byte for byte to the backup and gives the
// copy the dictionary's date and time, unless `stamp` is 0. The messages
// show the dictionary by the name `dictionary` has. The copy takes
// the backup's name only when complete, so an earlier backup stays whole
// on any failure. Returns when the backup is ready or cannot be made (the
// dictionary cannot be opened, no name fits, it would be the dictionary
// itself, or the host refuses it, at its start or at its rename); a copy
// that fails to be written or closed ends the program.
void MakeBackup(EditorState& editor, const NamedFile& dictionary, std::uint32_t stamp,
                const Backup& backup);

// The backup's name: the file name up to its first "." (or the whole file
// name when it has none) followed by ".bck", in the dictionary's own
// directory: c:\dicts\english.dny gives c:\dicts\english.bck.
TextLine BackupName(const TextLine& name);

// The backup's host name beside a dictionary's host file: the extension
// after the last dot replaced (a leading dot opens none, so ".hidden.dny"
// gives ".hidden.bck" and ".hidden" gives ".hidden.bck"), by ".BCK" where
// the extension is in capitals only and by ".bck" otherwise; for an 8.3
// name the same as BackupName. None when the name would be longer than a
// host name may be: a backup name is never cut into another name.
inline constexpr std::size_t kMaxHostNameLength = 255;
std::optional<std::string> BackupHostName(std::string_view hostName);

// The dictionary's name as the confirmation question shows it: at most
// kMaxShownNameLength characters, a longer one shortened to "..." and its
// end, so that the question and its answer hint fit the line editor.
inline constexpr std::size_t kMaxShownNameLength = 40;
TextLine ShownDictionaryName(const TextLine& name);

}  // namespace wordkit::editor
