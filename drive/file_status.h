// What the host says about a file: its kind, permissions, owner, identity,
// size and modification time, and the packed MS-DOS form of that time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drive/file_result.h"

namespace wordkit {

// A file's modification time, exact to the nanosecond.
struct FileTime {
  long long seconds = 0;  // since 1970-01-01 00:00 UTC
  long nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// The packed 32-bit stamp in local time: date in the high word (year - 1980
// in bits 15-9, month 8-5, day 4-0), time in the low word (hour 15-11,
// minute 10-5, seconds / 2 in 4-0). 0 for a time before 1980 or after 2107.
std::uint32_t PackFileTime(const FileTime& time);

struct FileStatus {
  // A special entry is a FIFO, a socket, a device node or a symbolic link
  // that leads nowhere: nothing the programs may open, replace or delete.
  enum class Kind { kMissing, kRegular, kDirectory, kSpecial };
  Kind kind = Kind::kMissing;
  unsigned mode = 0;  // the permission bits
  unsigned owner = 0;
  unsigned group = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  long long size = 0;
  FileTime time;

  // A regular file whose owner write bit is clear, for root as well.
  bool ReadOnly() const { return kind == Kind::kRegular && (mode & 0200) == 0; }
  // The same file on the host, whatever names lead to it.
  bool SameFile(const FileStatus& other) const {
    return kind != Kind::kMissing && other.kind != Kind::kMissing && device == other.device &&
           inode == other.inode;
  }
  // The same file with the same size and modification time: nothing has
  // been written to it or put in its place (within the clock's tick; see
  // FileSnapshot). The change time is no part of it: a read, a mode or
  // owner set to what it was, a new hard link or an extended attribute
  // moves it without changing a byte.
  bool Unchanged(const FileStatus& other) const {
    return SameFile(other) && size == other.size && time == other.time;
  }
};

// The status of an open file descriptor.
FileResult<FileStatus> ReadStatus(int fd);
// The status of `name` in the open directory `directoryFd` (a path from
// the working directory with AT_FDCWD), symbolic links followed or not. A
// missing entry is no failure (its kind says so); a failure only when the
// host cannot tell, with its errno.
FileResult<FileStatus> ReadStatusAt(int directoryFd, const std::string& name, bool followLinks);
// Whether `name` in the open directory `directoryFd` is a symbolic link.
bool IsLinkAt(int directoryFd, const std::string& name);

}  // namespace wordkit
