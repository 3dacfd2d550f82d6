// Open host files and directories: the handles that every step on the
// drive works through, and the text readers and writers read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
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

}  // namespace wordkit
