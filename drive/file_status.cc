/*
 * Turns what the host reports of a file, by name or by open descriptor, into a FileStatus, and
 * packs a file's time into the 32-bit MS-DOS form. Both status readers go through StatusOf, so a
 * file shows the same identity and time either way. A name that does not exist is an answer here,
 * not a failure.
 */
#include "drive/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace wordkit {
namespace {

FileStatus StatusOf(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode)   ? FileStatus::Kind::kRegular
                : S_ISDIR(info.st_mode) ? FileStatus::Kind::kDirectory
                                        : FileStatus::Kind::kSpecial;
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.size = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : 0;
  status.time = {static_cast<long long>(info.st_mtim.tv_sec),
                 static_cast<long>(info.st_mtim.tv_nsec)};
  return status;
}

}  // namespace

FileResult<FileStatus> ReadStatusAt(int directoryFd, const std::string& name, bool followLinks) {
  struct stat info;
  if (fstatat(directoryFd, name.c_str(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
    return StatusOf(info);
  if (errno != ENOENT) return HostFailure(errno);
  FileStatus status;
  // A link whose target is gone also gives ENOENT above. This second look, at the link itself,
  // keeps its name from passing for a free one.
  if (followLinks && fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    status = StatusOf(info);
    status.kind = FileStatus::Kind::kSpecial;
  }
  return status;
}

bool IsLinkAt(int directoryFd, const std::string& name) {
  struct stat info;
  return fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode);
}

FileResult<FileStatus> ReadStatus(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return HostFailure(errno);
  return StatusOf(info);
}

std::uint32_t PackFileTime(const FileTime& time) {
  std::time_t seconds = static_cast<std::time_t>(time.seconds);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  // The year has seven bits counted from 1980, hence 2107. A result of 0 is no real date, as month
  // and day start at 1.
  if (year < 1980 || year > 2107) return 0;
  // 1 February 2000 gives 20 << 9 | 2 << 5 | 1 = 10305.
  std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // Seconds are halved to fit five bits, so 10 and 11 pack alike.
  std::uint32_t timeOfDay =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | timeOfDay;
}

}  // namespace wordkit
