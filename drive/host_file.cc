#include "drive/host_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/ascii_case.h"

namespace wordkit {
namespace {

// Whether a bound entry that is no device can be opened as a file: only an
// existing regular file can.
FileResult<> MayOpen(const FileStatus& status) {
  switch (status.kind) {
    case FileStatus::Kind::kMissing:
      return FileError{kDosFileNotFound, ENOENT};
    case FileStatus::Kind::kDirectory:
      return FileError{kDosAccessDenied, EISDIR};
    case FileStatus::Kind::kSpecial:
      return FileError{kDosAccessDenied, EACCES};
    case FileStatus::Kind::kRegular:
      return {};
  }
  return {};
}

// The lock of a file: `name` opened and locked, taken again until the name
// leads to the file locked (a save that renamed a new version over it
// while we waited left us the old one's lock). -1 when no regular file is
// there, or none that can be opened.
int LockFileAt(int directory, const std::string& name) {
  for (;;) {
    FileResult<int> opened = OpenRegularFileAt(directory, name, O_RDONLY, true);
    // A file that may be written but not read locks as well.
    if (!opened && opened.Error().hostError == EACCES)
      opened = OpenRegularFileAt(directory, name, O_WRONLY, true);
    if (!opened) return -1;
    const int fd = *opened;
    int locked = 0;
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat atName;
    struct stat held;
    if (locked != 0) {
      close(fd);
      return -1;
    }
    if (fstatat(directory, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstat(fd, &held) == 0 && atName.st_dev == held.st_dev && atName.st_ino == held.st_ino)
      return fd;
    close(fd);
  }
}

}  // namespace

DirectoryLock::DirectoryLock(HeldDirectory directory, const std::string& name)
    : directory_(std::move(directory)) {
  if (!directory_) return;
  // The file first, then its directory, always in this order. The file's
  // lock is had by whoever can open it, so it holds in a directory that
  // only some can read (0733) or none (a drop box, 0333); the directory's
  // lock, where it can be had, also guards names with no file yet.
  if (!name.empty()) fileFd_ = LockFileAt(directory_->Fd(), name);
  int fd = directory_->Fd();
  bool owned = false;
  for (;;) {
    if (flock(fd, LOCK_EX) == 0) break;
    if (errno == EINTR) continue;
    // A directory held only for searching is opened for the lock, where
    // it can be read; a file system without locks gets none.
    if (errno == EBADF && !owned) {
      fd = openat(directory_->Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      owned = fd >= 0;
      if (owned) continue;
    }
    if (owned) close(fd);
    return;
  }
  fd_ = fd;
  owned_ = owned;
}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    directory_ = std::move(other.directory_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    fileFd_ = std::exchange(other.fileFd_, -1);
  }
  return *this;
}

void DirectoryLock::Release() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    if (owned_) close(fd_);
  }
  // Closing the file's descriptor gives its lock back.
  if (fileFd_ >= 0) close(fileFd_);
  fd_ = -1;
  owned_ = false;
  fileFd_ = -1;
  directory_.reset();
}

TestedName TestOpen(HostFile file, OpenAccess access) {
  TestedName tested{std::move(file), {}};
  HostFile& bound = tested.file;
  const auto failed = [&tested](const FileError& error) {
    tested.result = error;
    return std::move(tested);
  };
  if (bound.IsDevice()) {
    if (access == OpenAccess::kOverwrite || bound.device == DeviceKind::kNul) return tested;
    if (bound.device == DeviceKind::kConsole || access == OpenAccess::kReplace)
      return failed({kDosAccessDenied, EACCES});
    return tested;
  }
  if (!bound.directory) return failed({kDosPathNotFound, ENOENT});
  if (const FileResult<> openable = MayOpen(bound.status); !openable)
    return failed(openable.Error());
  const bool readWrite = access == OpenAccess::kReadWrite || access == OpenAccess::kReplace;
  if (readWrite && bound.status.ReadOnly()) return failed({kDosAccessDenied, EACCES});
  const FileResult<int> opened =
      OpenRegularFileAt(bound.directory->Fd(), bound.name, readWrite ? O_RDWR : O_RDONLY, true);
  if (!opened) return failed(opened.Error());
  const int fd = *opened;
  // The status as it was open stays, also when the test fails after it.
  if (const FileResult<FileStatus> status = ReadStatus(fd)) bound.status = *status;
  if (close(fd) != 0 && errno != EINTR) return failed(HostFailure(errno));
  if (access == OpenAccess::kReplace) tested.result = CanReplace(bound);
  return tested;
}

FileResult<InputFile> OpenRead(const HostFile& file) {
  if (file.IsDevice()) {
    if (file.device == DeviceKind::kConsole) return FileError{kDosAccessDenied, EACCES};
    return InputFile(-1);
  }
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  const FileResult<int> opened = OpenRegularFileAt(file.directory->Fd(), file.name, O_RDONLY, true);
  if (!opened) return opened.Error();
  return InputFile(*opened);
}

HostFile Beside(const HostFile& file, std::string_view hostName) {
  HostFile beside;
  beside.directory = file.directory;
  beside.name = std::string(hostName);
  beside.dosDirectory = file.dosDirectory;
  if (beside.directory) {
    if (FileResult<FileStatus> status = ReadStatusAt(beside.directory->Fd(), beside.name, false))
      beside.status = *status;
  }
  return beside;
}

FileResult<> CanReplace(const HostFile& file) {
  if (file.IsDevice()) return {};
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  const int directory = file.directory->Fd();
  struct stat info;
  if (fstat(directory, &info) != 0) return HostFailure(errno);
  if ((info.st_mode & S_IWUSR) == 0) return FileError{kDosAccessDenied, EACCES};
  if (faccessat(directory, ".", W_OK, AT_EACCESS) != 0) return HostFailure(errno);
  // In a sticky directory only the owner of a file or of the directory
  // may rename over it.
  const uid_t me = geteuid();
  struct stat entry;
  if ((info.st_mode & S_ISVTX) != 0 && me != 0 && info.st_uid != me &&
      fstatat(directory, file.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && entry.st_uid != me)
    return FileError{kDosAccessDenied, EPERM};
  return {};
}

FileResult<FileStatus> StatusAtName(const HostFile& file) {
  if (file.IsDevice()) return FileStatus{};
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  return ReadStatusAt(file.directory->Fd(), file.name, false);
}

FileResult<> MayReplace(const HostFile& file, const FileStatus& entry) {
  if (file.IsDevice()) return {};
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  switch (entry.kind) {
    case FileStatus::Kind::kDirectory:
      return FileError{kDosAccessDenied, EISDIR};
    case FileStatus::Kind::kSpecial:
      if (!IsLinkAt(file.directory->Fd(), file.name)) return FileError{kDosAccessDenied, EACCES};
      break;
    case FileStatus::Kind::kRegular:
      if (entry.ReadOnly()) return FileError{kDosAccessDenied, EACCES};
      break;
    case FileStatus::Kind::kMissing:
      break;
  }
  return CanReplace(file);
}

DirectoryLock Lock(const HostFile& file) {
  if (file.IsDevice() || !file.directory) return DirectoryLock();
  return DirectoryLock(file.directory, file.name == "." ? std::string() : file.name);
}

FileSnapshot Snapshot(const HostFile& file) {
  FileSnapshot snapshot;
  if (file.IsDevice() || !file.directory) return snapshot;
  const int directory = file.directory->Fd();
  // The name is looked at first: what is there now is what is seen, and
  // only a regular file is opened for its bytes.
  const FileResult<FileStatus> status = ReadStatusAt(directory, file.name, false);
  if (!status) return snapshot;
  snapshot.status = *status;
  if (snapshot.status.kind != FileStatus::Kind::kRegular) return snapshot;
  const FileResult<int> opened = OpenRegularFileAt(directory, file.name, O_RDONLY, true);
  if (!opened) return snapshot;
  InputFile input(*opened);
  // The file opened is the one seen; its status is taken from it.
  if (const FileResult<FileStatus> now = input.Status()) snapshot.status = *now;
  if (!input.ReadToEnd()) return snapshot;
  snapshot.crc = input.Crc();
  snapshot.bytesRead = true;
  return snapshot;
}

bool DirectoryRemoved(const HostFile& file) {
  if (file.IsDevice() || !file.directory) return false;
  struct stat info;
  return fstat(file.directory->Fd(), &info) == 0 && info.st_nlink == 0;
}

bool SameEntry(const HostFile& first, const HostFile& second) {
  if (first.IsDevice() || second.IsDevice()) return false;
  return first.directory && second.directory && first.directory->SameDirectory(*second.directory) &&
         first.name == second.name;
}

bool SameFile(const HostFile& first, const HostFile& second) {
  if (first.IsDevice() || second.IsDevice()) return false;
  if (first.status.kind != FileStatus::Kind::kMissing &&
      second.status.kind != FileStatus::Kind::kMissing)
    return first.status.SameFile(second.status);
  return SameEntry(first, second);
}

bool IsSameFileName(const NamedFile& first, const NamedFile& second) {
  return LowerCase(first.name) == LowerCase(second.name) || SameFile(first.host, second.host);
}

}  // namespace wordkit
