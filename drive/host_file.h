// The held file: the host file that an accepted name was bound to, and
// what is done to it through its held directory alone, never by its name
// again: an existence test, opening it for reading, looking at it again,
// the lock taken before it is replaced, and telling two of them apart.
// Binding a name to one is DosFileSystem's; replacing one is
// ReplacementFile's.
//
// A regular file whose owner write bit is clear is read-only even for
// root; a directory that cannot be written is a write-protected device.
// Character and block devices, FIFOs and sockets of the host are never
// opened, deleted, renamed over or replaced, so nothing here blocks on
// them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/text_line.h"
#include "drive/dos_names.h"
#include "drive/file_handles.h"
#include "drive/file_result.h"
#include "drive/file_status.h"

namespace wordkit {

// The host file that a name is bound to: found once, when the name was
// accepted, and worked on by every later step through its held directory,
// so that a directory that changes meanwhile cannot put another file in
// its place. A symbolic link is followed when the name is bound: the held
// directory is the one its target lies in, the name the target's own.
struct HostFile {
  DeviceKind device = DeviceKind::kNone;  // a device has no host file
  HeldDirectory directory;                // null for a device or a path that does not exist
  std::string name;                       // the host name in it; "." for the directory itself
  FileStatus status;                      // as found when bound
  // The DOS path the name was found under, upper case: the file's own
  // listed name in the DOS path of its directory as typed.
  std::string dosPath;
  // The DOS path of the held directory, with its trailing backslash: the
  // directory part of dosPath, or for the target of a symbolic link its
  // own. Empty when it cannot be reached from C:'s root.
  std::string dosDirectory;
  // The name led to a symbolic link, which was followed.
  bool throughLink = false;

  bool IsDevice() const { return device != DeviceKind::kNone; }
};

// A file with the name the programs show for it: as a prompt took it, the
// name in its accepted form and the host file that name was bound to; one
// value for every later step, which shows the one and works on the other.
struct NamedFile {
  TextLine name;
  HostFile host;
};

// What a look at a file saw: its status and, where all its bytes could be
// read, their CRC-32. File times come from a coarse clock, so a rewrite of
// the same size within one tick shows only in the bytes.
struct FileSnapshot {
  FileStatus status;
  std::uint32_t crc = 0;
  bool bytesRead = false;  // crc covers every byte of the file
  // Whether the words may differ between two looks: another file or kind
  // of entry, another size or modification time, bytes read at one look
  // and not at the other, or bytes read at both that differ. Nothing else
  // counts: a mode, an owner, a link count or a change time.
  bool SameWords(const FileSnapshot& other) const {
    if (status.kind != other.status.kind) return false;
    if (status.kind == FileStatus::Kind::kMissing) return true;
    return status.Unchanged(other.status) && bytesRead == other.bytesRead &&
           (!bytesRead || crc == other.crc);
  }
};

// What an existence test asks of a file or device. kReadOnly: that it can
// be read (a read-only file can). kReadWrite: read and written, as a plain
// file is opened for both. kReplace: read and written, and replaced by a
// new version. kOverwrite: only that the name is taken, by a file that can
// be read or by any device, as a new file of that name would write over it.
enum class OpenAccess { kReadOnly, kReadWrite, kReplace, kOverwrite };

// The lock that every wordkit process takes before it replaces a file:
// the file's own (where a regular file is there), then its directory's
// (where the directory can be opened for it), held until it goes. Where
// the file system refuses locks, it holds nothing and the work goes on
// without it.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  // The lock of the file `name` (none when empty) in `directory`, and of
  // `directory`.
  DirectoryLock(HeldDirectory directory, const std::string& name);
  DirectoryLock(DirectoryLock&& other) noexcept
      : directory_(std::move(other.directory_)),
        fd_(std::exchange(other.fd_, -1)),
        owned_(std::exchange(other.owned_, false)),
        fileFd_(std::exchange(other.fileFd_, -1)) {}
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  ~DirectoryLock() { Release(); }
  void Release();

 private:
  HeldDirectory directory_;
  int fd_ = -1;         // the directory's descriptor locked, -1 when none
  bool owned_ = false;  // opened for the lock, closed with it
  int fileFd_ = -1;     // the file opened and locked, -1 when none
};

// A held file tested: the file, with its status as it was open where the
// test got that far (or, from DosFileSystem::TestName, as far as its
// binding got when that failed: its dosPath then the name's full path, or
// the path found up to the failure), and the outcome.
struct TestedName {
  HostFile file;
  FileResult<> result;
};

// The existence test: opens the file or device and closes it again, and
// takes the file's status as it was open. With read and write access a
// read-only file, a directory and a missing file fail; with read-only
// access (and kOverwrite) only the last two; for a file to be replaced
// also one that this process cannot replace by rename (CanReplace).
// Files of the kernel's pseudo file systems fail every test. Devices, as
// they can be used: NUL passes every test; the console, which cannot be
// read as a file, only kOverwrite; the other devices, which read as empty
// but take no data, every test but kReplace. The file keeps the status it
// had while open also when the test fails after that.
TestedName TestOpen(HostFile file, OpenAccess access);

// Opens for reading with read-only access. NUL and the other devices
// read as empty; the console cannot be read.
FileResult<InputFile> OpenRead(const HostFile& file);

// The file named `hostName` beside `file` in its held directory, reached
// by that host name alone: never by an alias, in another case or through
// a link; a link there is only a name.
HostFile Beside(const HostFile& file, std::string_view hostName);

// Whether this process can put a new version in the place of `file` by
// rename: its directory can be written (the owner write bit set, also for
// root, and the host allows it: a read-only file system does not), and in
// a directory with the sticky bit the file or the directory is ours, or
// we are root. The reason when not.
FileResult<> CanReplace(const HostFile& file);

// What is at the name of `file` in its held directory now, a symbolic
// link there not followed; a missing entry is no failure (its kind says
// so).
FileResult<FileStatus> StatusAtName(const HostFile& file);
// Whether a new version may take the place of `entry`, what was found at
// the name of `file`: nothing, a regular file that is not read-only, or a
// symbolic link, which is replaced as a name; never a directory or a
// special file. And this process must be able to replace it by rename
// (CanReplace). Why not, when not.
FileResult<> MayReplace(const HostFile& file, const FileStatus& entry);

// The lock of `file` and of the directory that holds it (nothing for a
// device).
DirectoryLock Lock(const HostFile& file);
// Whether the held directory of `file` has been removed from the host
// since it was opened.
bool DirectoryRemoved(const HostFile& file);

// What `file` holds now, as far as it can be seen: the status of its
// name (never opened unless it is a regular file) and, where all its
// bytes can be read, their CRC-32. A file that is gone gives a snapshot
// of a missing file, anything but a regular file its status alone, a
// status that cannot be read a missing file too.
FileSnapshot Snapshot(const HostFile& file);

// True when two bindings are one host file (device and inode), also
// through hard or symbolic links; two files still to be made are one
// when they would be made under the same name in the same directory.
// Devices are never the same file.
bool SameFile(const HostFile& first, const HostFile& second);
// True when two bindings are one name in one directory (the directory
// told by its identity): replacing one replaces the other.
bool SameEntry(const HostFile& first, const HostFile& second);
// Whether two named files are one: the same name in any letter case, or
// one host file, also through a hard or symbolic link.
bool IsSameFileName(const NamedFile& first, const NamedFile& second);

}  // namespace wordkit
