// The replacement of a file by a new version that is written to a
// temporary file beside it and put in its place only when complete, and
// the registry of the temporaries in progress, which a caught signal
// removes before the program dies.
#pragma once

#include <string>

#include "base/stream.h"
#include "drive/file_handles.h"
#include "drive/file_result.h"
#include "drive/file_status.h"
#include "drive/host_file.h"

namespace wordkit {

// How the temporary file of a new version is made and given its name.
// Best, it has no name while it is written (O_TMPFILE), so that nothing
// is left of it whatever ends the program, and is linked to a name only
// once finished, just before that name is renamed over the file it
// replaces: through its descriptor (which kernels before 6.10 allow only
// with a privilege to read and search anything) or through /proc/self/fd
// (which some containers lack). Where the file system refuses a file
// without a name, or neither link can be made, it is made under its name
// from the start, and a kill (SIGKILL, which no handler sees) can leave it.
enum class TemporaryWay { kLinkedByDescriptor, kLinkedThroughProc, kNamed };

// The ways of making a temporary that may be tried, in the order above;
// the named one is always the last. All of them but in tests, which leave
// some out to see each of the others work.
struct TemporaryWays {
  bool linkedByDescriptor = true;
  bool linkedThroughProc = true;
};

// The hidden name of this process's temporary number `n`.
std::string TemporaryName(int n);

// A temporary without a name, opened for writing in a directory, and the
// way it can be linked to a name later.
struct UnnamedTemporary {
  int fd = -1;
  TemporaryWay way = TemporaryWay::kNamed;
};

// Opens a file without a name in the open directory `directory`, with the
// permissions `mode` (less the umask), if the host can make one there and
// this process can link it to a name afterwards by one of `ways`; where
// not, a temporary that stands for none (fd -1, the way kNamed), so that
// one with a name is made instead. A failure only where the host refused
// to make the file for another reason than that (a read-only file system,
// no space, no access), which a named one would meet too. Each way of
// linking is tried on the name ".", which exists in every directory: the
// host refuses that with EEXIST where it would allow the way, and with
// another error (ENOENT) where not, and no name is made.
FileResult<UnnamedTemporary> OpenUnnamedTemporary(int directory, unsigned mode,
                                                  const TemporaryWays& ways);

// A new version of a file, written to a temporary file beside it and put in
// its place by Install only when complete: until then the old file stays
// as it was, whatever happens. The null device is written directly.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  // The new version of `targetName` in `directory`, being written through
  // `fd` to the temporary file `temporaryName` there, which the temporary
  // registry holds in `slot`; from here on this owns all of them.
  ReplacementFile(HeldDirectory directory, std::string temporaryName, std::string targetName,
                  int fd, int slot);
  // The same for a temporary without a name (OpenUnnamedTemporary), which
  // takes one, linked in the way `way`, only at the install.
  ReplacementFile(HeldDirectory directory, std::string targetName, UnnamedTemporary temporary);
  // The null device, written directly.
  static ReplacementFile NullDevice();
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ~ReplacementFile();  // discards what was not installed

  // Where the new version is written; only while open.
  ByteSink& Sink() { return out_; }
  // Gives the new version `time` as its modification time, on the
  // descriptor it is written through; Finish makes it durable with the
  // data.
  FileResult<> SetTime(const FileTime& time) { return out_.SetTime(time); }
  // Gives the new version the permissions and owner of `like`
  // (FileHandle::SetPermissions), for it to take the place of a file other
  // than the one it was made for: through its descriptor while it is open,
  // else by its temporary name. Before Finish, its flush covers them; after
  // it, the directory's flush at the install.
  FileResult<> TakePermissionsOf(const FileStatus& like);
  // Flushes the new version to disk, its data and its time in one, and
  // closes it (a temporary without a name stays open until it is linked
  // at the install). When that fails, the temporary is removed and the
  // old file is untouched.
  FileResult<> Finish();
  // Puts the finished new version in the place of the name and makes the
  // directory's new entry durable. A temporary without a name is first
  // linked to one, registered for removal before the link is made, and
  // closed. With `replaceExisting` false a file that has taken the name
  // meanwhile is kept: a failure with EEXIST, and the new version stays to
  // be installed again or discarded. Any other failure removes the
  // temporary, the old file untouched; a failed sync of the directory
  // after the rename is a failure too (the new version is in place, but
  // may not survive a power loss).
  FileResult<> Install(bool replaceExisting = true);
  // Removes the temporary; the old file stays as it was.
  void Discard();

 private:
  // Links a finished temporary without a name to a registered hidden name
  // and closes it; a failure discards it.
  FileResult<> NameTemporary();

  OutputFile out_;
  bool device_ = false;        // the null device, written directly
  HeldDirectory directory_;    // the directory of both
  std::string temporaryName_;  // empty once installed or discarded, or while it has no name
  std::string targetName_;
  int slot_ = -1;
  TemporaryWay way_ = TemporaryWay::kNamed;
  bool finished_ = false;  // flushed to disk by Finish
};

// How Replace makes a new version.
struct ReplaceOptions {
  // The new version takes the permissions and owner of this file instead
  // of those of the version it replaces.
  const HostFile* permissionsOf = nullptr;
  // How its temporary file may be made; every way but in tests.
  TemporaryWays temporaryWays;
};

// Starts a new version of `file` (see ReplacementFile), in its held
// directory. NUL is written directly; the other devices, directories,
// special files, read-only files and files that cannot be replaced
// (CanReplace) are refused, and so is a path that does not exist.
FileResult<ReplacementFile> Replace(const HostFile& file, const ReplaceOptions& options = {});

// Registers the temporary file `name` in the open directory `directory`
// for RemoveTemporaryFiles, before it is created; -1 when the table is
// full.
int RegisterTemporary(int directory, const std::string& name);
void UnregisterTemporary(int slot);

// Removes every temporary file of a ReplacementFile not yet installed or
// discarded. Only async-signal-safe calls: for the handler of a caught
// signal, before the program dies.
void RemoveTemporaryFiles();

}  // namespace wordkit
