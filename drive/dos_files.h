// The host's files and directories as the programs expect to find them on
// drive C:.
//
// Drive C: is a host directory (the host's root for the real programs, a
// temporary directory in tests); its current directory is a directory under
// it. Names come in as the user typed them: 8.3 components, backslashes,
// code page 437 bytes, device names. A name is expanded to its full path
// and each component looked up in its host directory without regard to the
// case of A-Z; host paths are only ever derived from typed names, never
// taken from them. The host file that a name leads to is bound once
// (HostFile): its directory is held open, and every later step works
// through that handle by the file's host name in it, never by a path.
//
// Host names that are not valid 8.3 names are listed under aliases
// (dos_names.h), and typed names match either. The device names count in
// every directory, with any extension. A regular file whose owner write
// bit is clear is read-only even for root; a directory that cannot be
// written is a write-protected device. Character and block devices, FIFOs
// and sockets of the host are never opened, deleted, renamed over or
// replaced, so nothing here blocks on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drive/directory_search.h"
#include "drive/dos_names.h"
#include "drive/file_handles.h"
#include "drive/file_status.h"

namespace wordkit {

// What an existence test asks of a file or device. kReadOnly: that it can
// be read (a read-only file can). kReadWrite: read and written, as a plain
// file is opened for both. kReplace: read and written, and replaced by a
// new version. kOverwrite: only that the name is taken, by a file that can
// be read or by any device, as a new file of that name would write over it.
enum class OpenAccess { kReadOnly, kReadWrite, kReplace, kOverwrite };

// How Replace makes a new version.
struct ReplaceOptions {
  // The new version takes the permissions and owner of this file instead
  // of those of the version it replaces.
  const HostFile* permissionsOf = nullptr;
  // How its temporary file may be made; every way but in tests.
  TemporaryWays temporaryWays;
};

// Free and total bytes of a file system.
struct Space {
  long long freeBytes = 0;
  long long totalBytes = 0;
};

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

// A name bound, and tested for DosFileSystem::TestName: the host file it was
// bound to, as far as the binding got when it failed (its dosPath then
// the name's full path, or the path found up to the failure), and the
// outcome of binding and test.
struct TestedName {
  HostFile file;
  FileResult<> result;
};

class DosFileSystem {
 public:
  // `rootDirectory` is the host directory that drive C:'s root stands for.
  // `currentDirectory` must lie under it; empty means the process's working
  // directory. One whose path leads outside the root is taken as the root;
  // one that no path from the process's root leads to is not found.
  explicit DosFileSystem(const std::string& rootDirectory = "/",
                         const std::string& currentDirectory = "");

  // False when the current directory cannot be found on the host (it was
  // removed, or a directory above it that its name needs cannot be read),
  // with the host's errno: nothing may then be taken relative to it. It is
  // found at the first question, by the name the kernel gives it, else
  // (a path longer than the kernel gives) by walking up from it through
  // its parents, reading each once.
  bool CurrentDirectoryFound() const { return Located().error == 0; }
  int CurrentDirectoryError() const { return Located().error; }
  // Whether that failure was a directory above it that cannot be read,
  // rather than the current directory itself.
  bool CurrentDirectoryErrorIsAbove() const { return Located().errorAbove; }

  // C:'s current directory in full, upper case, without a trailing
  // backslash except for the root: "C:\HOME\ANN\DICTS". Named at the
  // first need of it, reading only the directories above whose names
  // cannot be told without a listing.
  const std::string& CurrentDirectory() const { return Named().text; }

  // The full path of `name` in upper case: drive and colon, the path from
  // the root, "." and ".." resolved (".." stops at the root), runs of
  // separators as one, a trailing dot of a component dropped, a trailing
  // backslash kept. "/" counts as "\". An empty name or a bare drive gives
  // that drive's current directory with a trailing backslash. Only C:
  // exists; another drive's current directory is its root. The result may
  // be longer than a TextLine holds when the current directory is deep.
  std::string FullPath(std::string_view name) const;

  // Looks `name` up, once: the device it names, the existing host entry
  // it leads to (exact name first, then by listed name, then in any case;
  // a symbolic link followed to its target), or, for a name that finds
  // nothing, where a file of that name is made (its last component in
  // lower case). Each directory on the way is listed at most once, and the
  // same listing gives the DOS path shown. An error when the path to it
  // does not exist (TestName keeps what was found on the way).
  FileResult<HostFile> Bind(std::string_view name) const;

  // Whether `name` leads to the same entry as `file`.
  bool LeadsTo(std::string_view name, const HostFile& file) const;

  // The names that host files in the directory of `file` are listed under
  // now, upper case, from one listing of it: for each of `hostNames`, as it
  // is listed or would be, once made. Where the directory cannot be listed,
  // the host names themselves in upper case.
  std::vector<std::string> ListedNames(const HostFile& file,
                                       const std::vector<std::string>& hostNames) const;

  // The file named `hostName` beside `file` in its held directory, reached
  // by that host name alone: never by an alias, in another case or through
  // a link; a link there is only a name.
  static HostFile Beside(const HostFile& file, std::string_view hostName);

  // Whether `name` names the console (DeviceOf): the console cannot be
  // read or created as a file, its writer is the screen.
  bool IsConsoleDevice(std::string_view name) const {
    return DeviceOf(name) == DeviceKind::kConsole;
  }

  // The existence test: opens the file or device and closes it again, and
  // takes the file's status as it was open. With read and write access a
  // read-only file, a directory and a missing file fail; with read-only
  // access (and kOverwrite) only the last two; for a file to be replaced
  // also one that this process cannot replace by rename (CanReplace).
  // Files of the kernel's pseudo file systems fail every test. Devices, as
  // they can be used: NUL passes every test; the console, which cannot be
  // read as a file, only kOverwrite; the other devices, which read as empty
  // but take no data, every test but kReplace. Gives the file with its
  // status as it was open.
  FileResult<HostFile> TestOpen(HostFile file, OpenAccess access) const;
  // Bind and TestOpen in one.
  FileResult<HostFile> TestOpen(std::string_view name, OpenAccess access) const;
  // Bind and TestOpen in one, the binding kept also when either fails: an
  // existence test must know where a file that is not there would be
  // made, and which path a name that found none was expanded to.
  TestedName TestName(std::string_view name, OpenAccess access) const;

  // Opens for reading with read-only access. NUL and the other devices
  // read as empty; the console cannot be read.
  FileResult<InputFile> OpenRead(const HostFile& file) const;
  FileResult<InputFile> OpenRead(std::string_view name) const;

  // Starts a new version of `file` (see ReplacementFile), in its held
  // directory. NUL is written directly; the other devices, directories,
  // special files, read-only files and files that cannot be replaced
  // (CanReplace) are refused, and so is a path that does not exist.
  FileResult<ReplacementFile> Replace(const HostFile& file,
                                      const ReplaceOptions& options = {}) const;
  FileResult<ReplacementFile> Replace(std::string_view name) const;

  // Whether this process can put a new version in the place of `file` by
  // rename: its directory can be written (the owner write bit set, also for
  // root, and the host allows it: a read-only file system does not), and in
  // a directory with the sticky bit the file or the directory is ours, or
  // we are root. The reason when not.
  static FileResult<> CanReplace(const HostFile& file);

  // What is at the name of `file` in its held directory now, a symbolic
  // link there not followed; a missing entry is no failure (its kind says
  // so).
  static FileResult<FileStatus> StatusAtName(const HostFile& file);
  // Whether a new version may take the place of `entry`, what was found at
  // the name of `file`: nothing, a regular file that is not read-only, or a
  // symbolic link, which is replaced as a name; never a directory or a
  // special file. And this process must be able to replace it by rename
  // (CanReplace). Why not, when not.
  static FileResult<> MayReplace(const HostFile& file, const FileStatus& entry);

  // The lock of `file` and of the directory that holds it (nothing for a
  // device).
  static DirectoryLock Lock(const HostFile& file);
  // Whether the held directory of `file` has been removed from the host
  // since it was opened.
  static bool DirectoryRemoved(const HostFile& file);

  // What `file` holds now, as far as it can be seen: the status of its
  // name (never opened unless it is a regular file) and, where all its
  // bytes can be read, their CRC-32. A file that is gone gives a snapshot
  // of a missing file, anything but a regular file its status alone, a
  // status that cannot be read a missing file too.
  static FileSnapshot Snapshot(const HostFile& file);

  // True when two bindings are one host file (device and inode), also
  // through hard or symbolic links; two files still to be made are one
  // when they would be made under the same name in the same directory.
  // Devices are never the same file.
  static bool SameFile(const HostFile& first, const HostFile& second);
  // True when two bindings are one name in one directory (the directory
  // told by its identity): replacing one replaces the other.
  static bool SameEntry(const HostFile& first, const HostFile& second);

  // Directory search. `pattern` is a path whose last component is a mask
  // with * and ?; `attributes` admits hidden (02h), system (04h) and
  // directory (10h) entries, plain files always come back. Entries come in
  // byte order of their host names, "." and ".." first in a subdirectory.
  // The search gives them by Next; when none matches, its Error() says why.
  DirectorySearch StartSearch(std::string_view pattern, std::uint8_t attributes) const;

  // The space of the file system that holds the drive's root; `drive` is
  // 0 for the current drive, 1 for A:, 3 for C:. Nothing for a drive that
  // does not exist, or when the host cannot tell.
  std::optional<Space> DriveSpace(int drive) const;
  // The same for the file system that holds the directory `name`.
  std::optional<Space> DiskSpace(std::string_view name) const;

 private:
  // Bind and TestOpen with the binding kept as far as it got when they
  // fail: TestBoundFile keeps the status that the file had while it was
  // open.
  TestedName BindAsFarAsFound(std::string_view name) const;
  TestedName TestBoundFile(HostFile file, OpenAccess access) const;
  // The file of a binding and test that succeeded, else why either failed.
  static FileResult<HostFile> FileOf(TestedName tested);
  // FullPath with the case of the name kept.
  std::string Expand(std::string_view name) const;
  // The entries of a held directory with their listed names; nothing when
  // it cannot be listed.
  static std::optional<std::vector<ListedName>> ListDirectory(const DirectoryHandle& directory);
  // One pass over a held directory: the host names that decide how each
  // of `samples` (host names, or typed components in UTF-8) is matched
  // and listed, those whose aliases share an extension with one of them,
  // sorted, with each of `extra` among them as if it were there. Nothing
  // when it cannot be read.
  static std::optional<std::vector<std::string>> ReadNamesLike(
      const DirectoryHandle& directory, const std::vector<std::string>& samples,
      const std::vector<std::string>& extra = {});
  // The names of one alias group of a directory (NamesOfGroup), given
  // their listed names only once an alias is needed.
  class NameGroup {
   public:
    explicit NameGroup(std::vector<std::string> hostNames);
    // The host name that a typed component stands for (MatchComponent);
    // empty when none.
    std::string Match(std::string_view component);
    const std::vector<ListedName>& Entries();

   private:
    std::vector<std::string> hostNames_;
    std::optional<std::vector<ListedName>> entries_;
  };
  // A typed component found in a directory: its host name there (empty
  // when there is none) and the name it is shown under in a DOS path.
  struct Found {
    std::string host;
    std::string shown;
  };
  static Found FindComponent(const DirectoryHandle& directory, const std::string& component,
                             bool lastComponent);
  // The name a host entry is shown under in a DOS path.
  static std::string DosComponent(const std::vector<ListedName>& entries,
                                  const std::string& hostName, bool lastComponent);
  // How a host directory is reached from C:'s root by DOS names, with a
  // trailing backslash; empty when it does not lie under the root.
  std::string DosPathOfDirectory(const HeldDirectory& directory) const;
  // "C:\" and the components joined by backslashes.
  static std::string DosPathOf(const std::vector<std::string>& components);

  // The current directory as found and as named, each at its first use.
  struct Current {
    std::string given;        // its host path, or empty for the working directory
    HeldDirectory directory;  // held from the start; none when it cannot be found
    bool located = false;
    bool named = false;
    int error = 0;
    bool errorAbove = false;
    std::vector<std::string> hostNames;   // its directories under the root, by host name
    std::vector<std::string> components;  // and by DOS name, once named
    std::string text;                     // "C:\" and the components
  };
  const Current& Located() const;
  const Current& Named() const;
  // The host names of the directories from C:'s root down to `hostPath`,
  // opened one by one; empty for one outside the root, which is taken as
  // the root. Nothing when the walk does not end at the current directory.
  std::optional<std::vector<std::string>> NamesUnderRoot(const std::string& hostPath) const;
  // A directory's way down from C:'s root, found by walking up from it
  // through its parents, each read once: the directories' host names and
  // DOS names, or `outside` when the host's root comes first.
  struct Walk {
    std::vector<std::string> hostNames;
    std::vector<std::string> components;
    bool outside = false;
  };
  FileResult<Walk> WalkUp(const HeldDirectory& from) const;
  // Whether a held directory is C:'s root.
  bool IsRoot(const DirectoryHandle& directory) const { return directory.SameDirectory(*root_); }

  HeldDirectory root_;  // the directory that drive C:'s root stands for
  // Names under the current directory are taken from there, not looked up
  // again.
  mutable Current current_;
};

}  // namespace wordkit
