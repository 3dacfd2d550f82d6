// Open host files: the handles that the text readers and writers work
// through, and the replacement of a file by a new version that is written
// beside it and put in its place only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "drive/dos_names.h"
#include "drive/file_result.h"
#include "drive/file_status.h"

namespace wordkit {

// An open directory on the host. Files in it are reached through this
// handle by their names in it, never by a whole path again, so that a
// directory renamed, swapped for a link or made anew on the way after a
// name was accepted never redirects what is done to them, and paths of any
// length work.
class DirectoryHandle {
 public:
  // Takes over `fd`, an open directory.
  explicit DirectoryHandle(int fd);
  ~DirectoryHandle();
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  int Fd() const { return fd_; }
  // The directory's identity on the host, as it was opened.
  std::uint64_t Device() const { return device_; }
  std::uint64_t Inode() const { return inode_; }
  bool SameDirectory(const DirectoryHandle& other) const {
    return device_ == other.device_ && inode_ == other.inode_;
  }

 private:
  int fd_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};
using HeldDirectory = std::shared_ptr<const DirectoryHandle>;

// Opens the directory `name` in `directory` (or, with `directory` -1, the
// path `name`), following symbolic links; the host's failure when that
// fails or it is no directory. A directory that can be searched but not
// read is held all the same, for what can be done without a listing.
FileResult<HeldDirectory> OpenDirectoryAt(int directory, const std::string& name);

// A held directory's parent, found through its ".." entry, and the name
// the directory has there, from one pass over the parent; with the pass's
// every host name, for a caller that needs them too (unsorted). `top` when
// the directory is its own parent, the root of the host (or of the
// process). A failure when the parent cannot be read, or holds no entry
// for the directory (it was removed).
struct ParentEntry {
  HeldDirectory parent;
  std::string name;
  std::vector<std::string> names;
  bool top = false;
};
FileResult<ParentEntry> ParentOf(const DirectoryHandle& directory);

// Where a held directory is on the host now, for messages and tests, found
// by walking up through its parents; empty when the host cannot tell.
std::string HostPathOf(const DirectoryHandle& directory);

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
  // A host file or device was found or can be made under the name.
  bool Bound() const { return IsDevice() || directory != nullptr; }
  // The host path of the file, for messages and tests.
  std::string HostPath() const;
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

// An open host file, or a device without one; closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();  // closes a file still open, ignoring errors

  bool IsOpen() const { return open_; }
  // A failure when the host reports an error (for a file written, a
  // delayed write error shows here).
  FileResult<> Close();
  // Makes what was written durable (nothing for a device).
  FileResult<> Sync();
  // Sets the file's modification time, which the next Sync makes durable
  // with the data; a device's time is left alone.
  FileResult<> SetTime(const FileTime& time);
  // Gives the file the permissions of `like`, and its owner where the host
  // allows that (only root gives a file away); a device is left alone.
  FileResult<> SetPermissions(const FileStatus& like);
  // The host's descriptor, -1 for a device or a handle that is closed.
  int Descriptor() const { return fd_; }

 protected:
  // Takes over `fd`, an open file, or with -1 stands for a device.
  explicit FileHandle(int fd) : fd_(fd), open_(true) {}

  int fd_ = -1;  // -1 for a device
  bool open_ = false;
};

// A file or device opened for reading. Devices read as empty. A file is
// read without waiting: a read that would block is a read error.
class InputFile : public ByteSource, public FileHandle {
 public:
  InputFile() = default;
  // Takes over `fd`, a file open for reading; -1 stands for a device.
  explicit InputFile(int fd) : FileHandle(fd) {}

  long Read(char* buffer, std::size_t n, int& error) override;
  // The file as it is now (all zero for a device).
  FileResult<FileStatus> Status() const;
  // Reads what is left of the file unused, so that Crc() covers it all.
  FileResult<> ReadToEnd();
  // The CRC-32 of every byte read so far.
  std::uint32_t Crc() const { return crc_; }
  // Stops keeping the CRC, for a reader that never asks for it: the merge
  // reads tens of megabytes and needs no fingerprint of them. Crc() then
  // covers only what was read before.
  void ForgoCrc() { keepCrc_ = false; }

 private:
  std::uint32_t crc_ = 0;
  bool keepCrc_ = true;
};

// A file or the null device opened for writing. Write takes every byte it
// can; fewer than asked means the disk is full.
class OutputFile : public ByteSink, public FileHandle {
 public:
  OutputFile() = default;
  // Takes over `fd`, a file open for writing; -1 stands for the null device.
  explicit OutputFile(int fd) : FileHandle(fd) {}

  long Write(const char* data, std::size_t n, int& error) override;
};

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

  bool IsOpen() const { return out_.IsOpen(); }
  // How its temporary was made.
  TemporaryWay Way() const { return way_; }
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
  // The finished new version under its temporary name, for a last look
  // before it is installed; a temporary without a name has none (its
  // name is empty).
  HostFile Temporary() const;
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
  // Finish, then Install.
  FileResult<> Commit();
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

// Opens `name` in the open directory `directory`, which must be a regular
// file there (never through a symbolic link): the name is looked at first
// and nothing else is ever opened, and the file opened must be the one
// seen, so whatever takes its place in between is closed again unused,
// and no open blocks on it. A file of the kernel's pseudo file systems
// (/proc, /sys) is refused too, as reading it may consume what it holds.
// With `nonBlocking` the descriptor stays so, and reads never wait. Gives
// the descriptor, or why it was refused.
FileResult<int> OpenRegularFileAt(int directory, const std::string& name, int flags,
                                  bool nonBlocking);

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
