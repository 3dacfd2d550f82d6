// The host's files and directories as the programs expect to find them on
// drive C:, by the names the user types.
//
// Drive C: is a host directory (the host's root for the real programs, a
// temporary directory in tests); its current directory is a directory under
// it. Names come in as the user typed them: 8.3 components, backslashes,
// code page 437 bytes, device names. A name is expanded to its full path
// and each component looked up in its host directory without regard to the
// case of A-Z; host paths are only ever derived from typed names, never
// taken from them. The host file that a name leads to is bound once
// (HostFile, host_file.h): its directory is held open, and every later
// step works through that handle by the file's host name in it, never by
// a path; what is done to it then is the held file's, not the file
// system's.
//
// Host names that are not valid 8.3 names are listed under aliases
// (dos_names.h), and typed names match either. The device names count in
// every directory, with any extension. Character and block devices, FIFOs
// and sockets of the host are never opened, so nothing here blocks on
// them.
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
#include "drive/file_result.h"
#include "drive/file_status.h"
#include "drive/host_file.h"

namespace wordkit {

// Free and total bytes of a file system.
struct Space {
  long long freeBytes = 0;
  long long totalBytes = 0;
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

  // The names that host files in the directory of `file` are listed under
  // now, upper case, from one listing of it: for each of `hostNames`, as it
  // is listed or would be, once made. Where the directory cannot be listed,
  // the host names themselves in upper case.
  std::vector<std::string> ListedNames(const HostFile& file,
                                       const std::vector<std::string>& hostNames) const;

  // Bind and the existence test of the file bound (TestOpen in
  // host_file.h) in one, the binding kept also when either fails: an
  // existence test must know where a file that is not there would be
  // made, and which path a name that found none was expanded to.
  TestedName TestName(std::string_view name, OpenAccess access) const;

  // Directory search. `pattern` is a path whose last component is a mask
  // with * and ?; `attributes` admits hidden (02h), system (04h) and
  // directory (10h) entries, plain files always come back. Entries come in
  // byte order of their host names, "." and ".." first in a subdirectory.
  // The search gives them by Next; a directory that is not there has none.
  DirectorySearch StartSearch(std::string_view pattern, std::uint8_t attributes) const;

  // The space of the file system that holds the drive's root; `drive` is
  // 0 for the current drive, 1 for A:, 3 for C:. Nothing for a drive that
  // does not exist, or when the host cannot tell.
  std::optional<Space> DriveSpace(int drive) const;
  // The same for the file system that holds the directory `name`.
  std::optional<Space> DiskSpace(std::string_view name) const;

 private:
  // Bind with the binding kept as far as it got when it fails.
  TestedName BindAsFarAsFound(std::string_view name) const;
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
