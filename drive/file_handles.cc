#include "drive/file_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/crc32.h"

namespace wordkit {
namespace {

// Whether an open file lies on one of the kernel's pseudo file systems,
// whose "files" report no size and whose reading can take what they hold
// (as /proc/kmsg does with the kernel's messages).
bool OnPseudoFileSystem(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  return info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC;
}

}  // namespace

DirectoryHandle::DirectoryHandle(int fd) : fd_(fd) {
  struct stat info;
  if (fstat(fd_, &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
}

DirectoryHandle::~DirectoryHandle() {
  if (fd_ >= 0) close(fd_);
}

FileResult<HeldDirectory> OpenDirectoryAt(int directory, const std::string& name) {
  const int at = directory < 0 ? AT_FDCWD : directory;
  int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  // Search permission alone still lets files be reached by name.
  if (fd < 0 && errno == EACCES) fd = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostFailure(errno);
  return HeldDirectory(std::make_shared<const DirectoryHandle>(fd));
}

FileResult<ParentEntry> ParentOf(const DirectoryHandle& directory) {
  ParentEntry entry;
  FileResult<HeldDirectory> parent = OpenDirectoryAt(directory.Fd(), "..");
  if (!parent) return parent.Error();
  entry.parent = *std::move(parent);
  if (entry.parent->SameDirectory(directory)) {
    entry.top = true;
    return entry;
  }
  const int fd = openat(entry.parent->Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostFailure(errno);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int hostError = errno;
    close(fd);
    return HostFailure(hostError);
  }
  // The entry whose inode is the directory's, where both lie on one file
  // system; a directory mounted there is listed with the inode it covers,
  // so failing that, every directory entry is looked at.
  const bool sameDevice = entry.parent->Device() == directory.Device();
  std::vector<std::size_t> unsure;
  int readError = 0;
  for (;;) {
    // The end of the directory leaves errno alone; a failure sets it.
    errno = 0;
    const dirent* e = readdir(dir);
    if (e == nullptr) {
      readError = errno;
      break;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (entry.name.empty() && sameDevice && e->d_ino == directory.Inode()) entry.name = name;
    if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) unsure.push_back(entry.names.size());
    entry.names.emplace_back(name);
  }
  closedir(dir);
  if (readError != 0) return HostFailure(readError);
  const auto isDirectory = [&](const std::string& name) {
    struct stat info;
    return fstatat(entry.parent->Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == directory.Device() && info.st_ino == directory.Inode();
  };
  if (!entry.name.empty() && !isDirectory(entry.name)) entry.name.clear();
  for (std::size_t i = 0; entry.name.empty() && i < unsure.size(); ++i)
    if (isDirectory(entry.names[unsure[i]])) entry.name = entry.names[unsure[i]];
  if (entry.name.empty()) return HostFailure(ENOENT);
  return entry;
}

FileResult<int> OpenRegularFileAt(int directory, const std::string& name, int flags,
                                  bool nonBlocking) {
  // The name is looked at first, and only a regular file there is opened:
  // opening a FIFO, even without blocking, would release a writer waiting
  // for a reader (and closing it again would kill that writer with
  // SIGPIPE); a device may act on being opened.
  struct stat seen;
  if (fstatat(directory, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return HostFailure(errno);
  if (!S_ISREG(seen.st_mode))
    return FileError{kDosAccessDenied, S_ISDIR(seen.st_mode) ? EISDIR : EACCES};
  // O_NONBLOCK keeps a FIFO or device that took the file's place since it
  // was looked at from blocking the open; such a thing is closed again
  // unused. O_NOFOLLOW: a link put in the file's place meanwhile is no
  // file.
  int fd = openat(directory, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return HostFailure(errno == ELOOP ? EACCES : errno);
  struct stat info;
  const bool statusRead = fstat(fd, &info) == 0;
  const bool sameFile = statusRead && info.st_dev == seen.st_dev && info.st_ino == seen.st_ino;
  if (!sameFile || !S_ISREG(info.st_mode) || OnPseudoFileSystem(fd)) {
    const bool isDirectory = statusRead && S_ISDIR(info.st_mode);
    close(fd);
    return FileError{kDosAccessDenied, isDirectory ? EISDIR : EACCES};
  }
  if (!nonBlocking) {
    int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

// --- FileHandle, InputFile and OutputFile ---

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), open_(other.open_) {
  other.fd_ = -1;
  other.open_ = false;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    open_ = other.open_;
    other.fd_ = -1;
    other.open_ = false;
  }
  return *this;
}

FileHandle::~FileHandle() { Close(); }

FileResult<> FileHandle::Close() {
  if (!open_) return {};
  open_ = false;
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) return HostFailure(errno);
  return {};
}

long InputFile::Read(char* buffer, std::size_t n, int& error) {
  if (!open_) {
    error = EBADF;
    return -1;
  }
  if (fd_ < 0) return 0;
  for (;;) {
    ssize_t count = read(fd_, buffer, n);
    if (count > 0 && keepCrc_)
      crc_ = Crc32(std::string_view(buffer, static_cast<std::size_t>(count)), crc_);
    if (count >= 0) return static_cast<long>(count);
    // EAGAIN included: the file was opened so that no read waits.
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

FileResult<FileStatus> InputFile::Status() const {
  FileStatus status;
  // A device has no status; a handle that is not open has none either,
  // and no host error to tell why.
  if (fd_ < 0) return open_ ? FileResult<FileStatus>(status) : FileResult<FileStatus>(FileError{});
  return ReadStatus(fd_);
}

FileResult<> FileHandle::SetTime(const FileTime& time) {
  // A device's time is left alone; a handle that is not open has no host
  // error to tell.
  if (fd_ < 0) return open_ ? FileResult<>() : FileResult<>(FileError{});
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  if (futimens(fd_, times) != 0) return HostFailure(errno);
  return {};
}

FileResult<> FileHandle::SetPermissions(const FileStatus& like) {
  if (fd_ < 0) return open_ ? FileResult<>() : FileResult<>(FileError{});
  struct stat info;
  if (fstat(fd_, &info) != 0) return HostFailure(errno);
  if ((info.st_uid != like.owner || info.st_gid != like.group) &&
      fchown(fd_, like.owner, like.group) != 0) {
    // Not allowed: the file stays this user's, with the permissions.
  }
  if ((info.st_mode & 07777) != like.mode && fchmod(fd_, like.mode) != 0) return HostFailure(errno);
  return {};
}

FileResult<> FileHandle::Sync() {
  if (fd_ < 0) return open_ ? FileResult<>() : FileResult<>(FileError{});
  if (fsync(fd_) != 0) return HostFailure(errno);
  return {};
}

FileResult<> InputFile::ReadToEnd() {
  char block[64 * 1024];
  for (;;) {
    int readError = 0;
    const long count = Read(block, sizeof block, readError);
    if (count == 0) return {};
    if (count < 0) return HostFailure(readError);
  }
}

long OutputFile::Write(const char* data, std::size_t n, int& error) {
  if (!open_) {
    error = EBADF;
    return -1;
  }
  if (fd_ < 0) return static_cast<long>(n);
  std::size_t written = 0;
  while (written < n) {
    ssize_t count = write(fd_, data + written, n - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      // What went out before the error counts; the next write reports it.
      if (written > 0) break;
      error = errno;
      return -1;
    }
    if (count == 0) break;
    written += static_cast<std::size_t>(count);
  }
  return static_cast<long>(written);
}

}  // namespace wordkit
