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
// (HostFile), and every later step works on that binding.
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
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_search.h"
#include "platform/dos_names.h"
#include "platform/file_handles.h"
#include "platform/file_status.h"

namespace wordkit {

enum class OpenAccess { kReadOnly, kReadWrite };

// How Replace puts a new version in the place of a name.
struct ReplaceOptions {
  // Through a symbolic link, the file it leads to is replaced in its own
  // directory and the link stays. Without, the name itself is replaced,
  // whether it is a link or one of several hard links, and nothing else is
  // touched.
  bool throughLinks = true;
  // The new version takes the permissions and owner of this file instead
  // of those of the version it replaces.
  const HostFile* permissionsOf = nullptr;
};

class DosFileSystem {
 public:
  // `rootDirectory` is the host directory that drive C:'s root stands for.
  // `currentDirectory` must lie under it; empty means the process's working
  // directory. One outside the root is taken as the root.
  explicit DosFileSystem(const std::string& rootDirectory = "/",
                         const std::string& currentDirectory = "");

  // False when the current directory cannot be found on the host (it was
  // removed, or a directory on its way cannot be read), with the host's
  // errno: nothing may then be taken relative to it.
  bool CurrentDirectoryFound() const { return currentError_ == 0; }
  int CurrentDirectoryError() const { return currentError_; }

  // C:'s current directory in full, upper case, without a trailing
  // backslash except for the root: "C:\HOME\ANN\DICTS".
  const std::string& CurrentDirectory() const { return currentDirectory_; }

  // The full path of `name` in upper case: drive and colon, the path from
  // the root, "." and ".." resolved (".." stops at the root), runs of
  // separators as one, a trailing dot of a component dropped, a trailing
  // backslash kept. "/" counts as "\". An empty name or a bare drive gives
  // that drive's current directory with a trailing backslash. Only C:
  // exists; another drive's current directory is its root. The result may
  // be longer than a TextLine holds when the current directory is deep.
  std::string FullPath(std::string_view name) const;

  // Looks `name` up, once: the device it names, the existing host entry
  // it leads to (exact name first, then by listed name, then in any case), or,
  // for a name that finds nothing, where a file of that name is made (its
  // last component in lower case). False when the path to it does not
  // exist.
  bool Bind(std::string_view name, HostFile& file, FileError& error) const;

  // Whether `name` leads to the same entry as `file`.
  bool LeadsTo(std::string_view name, const HostFile& file) const;

  // A DOS path, upper case, that leads to `file`: each directory under its
  // host name where that can be typed and leads back to it, else its
  // alias; the file under the name it is listed with (or would be, once
  // made).
  std::string DosPath(const HostFile& file) const;

  // The name `file` is listed under in its directory (or would be, once
  // made), upper case: what the last component of DosPath is.
  std::string ListedNameOf(const HostFile& file) const;

  // The file named `hostName` beside `file` in its host directory, reached
  // by that host name alone: never by an alias or in another case.
  HostFile Beside(const HostFile& file, std::string_view hostName) const;

  // The device that `name` names (DeviceOf), and whether that is the console:
  // the console cannot be read or created as a file, its writer is the
  // screen.
  DeviceKind Device(std::string_view name) const { return DeviceOf(name); }
  bool IsConsoleDevice(std::string_view name) const {
    return DeviceOf(name) == DeviceKind::kConsole;
  }

  // The existence test: opens the file or device and closes it again, and
  // takes the file's status as it was open. With read and write access a
  // read-only file, a directory and a missing file fail; with read-only
  // access only the last two. Every device passes.
  bool TestOpen(HostFile& file, OpenAccess access, FileError& error) const;
  // Bind and TestOpen in one.
  bool TestOpen(std::string_view name, OpenAccess access, HostFile& file, FileError& error) const;

  // Opens for reading with read-only access. NUL and the other devices
  // read as empty; the console cannot be read.
  bool OpenRead(const HostFile& file, InputFile& input, FileError& error) const;
  bool OpenRead(std::string_view name, InputFile& input, FileError& error) const;

  // Starts a new version of `file` (see ReplacementFile). NUL is written
  // directly; the other devices, directories, special files and read-only
  // files are refused, and so is a directory that cannot be written.
  bool Replace(const HostFile& file, ReplacementFile& replacement, FileError& error,
               const ReplaceOptions& options = {}) const;
  bool Replace(std::string_view name, ReplacementFile& replacement, FileError& error) const;

  // True when two bindings are one host file, also through hard or
  // symbolic links; two files still to be made are one when they would be
  // made under the same host path. Devices are never the same file.
  static bool SameFile(const HostFile& first, const HostFile& second);

  // Directory search. `pattern` is a path whose last component is a mask
  // with * and ?; `attributes` admits hidden (02h), system (04h) and
  // directory (10h) entries, plain files always come back. Entries come in
  // byte order of their host names, "." and ".." first in a subdirectory.
  // False when no entry matches (search.Error() says why).
  bool FindFirst(std::string_view pattern, std::uint8_t attributes, DirectorySearch& search,
                 DirEntry& entry) const;
  bool FindNext(DirectorySearch& search, DirEntry& entry) const;

  // Free and total bytes of the file system that holds the drive's root;
  // `drive` is 0 for the current drive, 1 for A:, 3 for C:. -1 for a drive
  // that does not exist.
  long long FreeBytes(int drive) const;
  long long TotalBytes(int drive) const;
  // The same for the file system that holds the directory `name`.
  bool DiskSpace(std::string_view name, long long& freeBytes, long long& totalBytes) const;

 private:
  // FullPath with the case of the name kept.
  std::string Expand(std::string_view name) const;
  // The host directory of C:\.
  std::string RootHost() const { return root_.empty() ? "/" : root_; }
  static std::string JoinHost(const std::string& directory, std::string_view name);
  // The entries of a host directory with their listed names, `extra`
  // among them as if it were there.
  static std::vector<ListedName> ListHostDirectory(const std::string& directory, bool& ok,
                                                   std::string_view extra = {});
  // The host name in `directory` that a typed component stands for; empty
  // when none.
  static std::string FindHostName(const std::string& directory, const std::string& component);
  // The name a host entry is shown under in a DOS path (see DosPath).
  static std::string DosComponent(const std::vector<ListedName>& entries,
                                  const std::string& hostName, bool lastComponent);
  bool SpaceOf(const std::string& hostPath, long long& freeBytes, long long& totalBytes) const;

  std::string root_;  // the host directory of C:\, "" for the host's root
  // The current directory's components as DOS names, and the host
  // directory they were found to name; names under it are taken from
  // there, not looked up again.
  std::vector<std::string> currentComponents_;
  std::string currentHost_;  // empty when it was not found
  std::string currentDirectory_;
  int currentError_ = 0;
};

}  // namespace wordkit
