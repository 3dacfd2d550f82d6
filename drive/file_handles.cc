#include "drive/file_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

#include "base/crc32.h"

namespace wordkit {
namespace {

// Temporary files of replacements in progress, for a signal handler to
// remove. A fixed table, since the handler may neither allocate nor lock:
// a slot's name is complete before the slot is marked as used. Each names
// its file by its directory's descriptor, which its ReplacementFile keeps
// open until the slot is given back.
constexpr int kTemporarySlots = 16;
constexpr std::size_t kTemporaryNameMax = NAME_MAX + 1;
struct TemporarySlot {
  volatile std::sig_atomic_t used;
  int directory;
  char name[kTemporaryNameMax];
};
TemporarySlot temporarySlots[kTemporarySlots];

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

std::string HostPathOf(const DirectoryHandle& directory) {
  std::vector<std::string> names;
  HeldDirectory held;  // the last parent reached, while its own is looked for
  for (const DirectoryHandle* at = &directory;;) {
    FileResult<ParentEntry> up = ParentOf(*at);
    if (!up) return {};
    if (up->top) break;
    names.push_back(std::move(up->name));
    held = std::move(up->parent);
    at = held.get();
  }
  std::string path;
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
  return path.empty() ? "/" : path;
}

std::string HostFile::HostPath() const {
  if (!directory) return {};
  std::string path = HostPathOf(*directory);
  if (name == "." || path.empty()) return path;
  return path == "/" ? "/" + name : path + "/" + name;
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

int RegisterTemporary(int directory, const std::string& name) {
  if (name.size() >= kTemporaryNameMax) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (temporarySlots[i].used) continue;
    temporarySlots[i].directory = directory;
    std::memcpy(temporarySlots[i].name, name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporarySlots[i].used = 1;
    return i;
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) temporarySlots[slot].used = 0;
}

std::string TemporaryName(int n) {
  return ".wordkit-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
}

namespace {

// The name under /proc through which a descriptor of this process leads
// to its file.
std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links the file open as `fd` to `name` in `directory`, in the way `way`.
int LinkDescriptor(int fd, TemporaryWay way, int directory, const char* name) {
  if (way == TemporaryWay::kLinkedByDescriptor)
    return linkat(fd, "", directory, name, AT_EMPTY_PATH);
  return linkat(AT_FDCWD, ProcPathOf(fd).c_str(), directory, name, AT_SYMLINK_FOLLOW);
}

}  // namespace

FileResult<UnnamedTemporary> OpenUnnamedTemporary(int directory, unsigned mode,
                                                  const TemporaryWays& ways) {
  const UnnamedTemporary none;
  if (!ways.linkedByDescriptor && !ways.linkedThroughProc) return none;
  const int fd =
      openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    // A file system without such files refuses them, and a kernel that
    // does not know the flag takes the directory for the file.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return none;
    return HostFailure(errno);
  }
  const auto allowed = [&](TemporaryWay way) {
    return LinkDescriptor(fd, way, directory, ".") != 0 && errno == EEXIST;
  };
  if (ways.linkedByDescriptor && allowed(TemporaryWay::kLinkedByDescriptor))
    return UnnamedTemporary{fd, TemporaryWay::kLinkedByDescriptor};
  if (ways.linkedThroughProc && allowed(TemporaryWay::kLinkedThroughProc))
    return UnnamedTemporary{fd, TemporaryWay::kLinkedThroughProc};
  close(fd);
  return none;
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (!temporarySlots[i].used) continue;
    unlinkat(temporarySlots[i].directory, temporarySlots[i].name, 0);
    temporarySlots[i].used = 0;
  }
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

// --- ReplacementFile ---

ReplacementFile::ReplacementFile(HeldDirectory directory, std::string temporaryName,
                                 std::string targetName, int fd, int slot)
    : out_(fd),
      directory_(std::move(directory)),
      temporaryName_(std::move(temporaryName)),
      targetName_(std::move(targetName)),
      slot_(slot) {}

ReplacementFile::ReplacementFile(HeldDirectory directory, std::string targetName,
                                 UnnamedTemporary temporary)
    : out_(temporary.fd),
      directory_(std::move(directory)),
      targetName_(std::move(targetName)),
      way_(temporary.way) {}

ReplacementFile ReplacementFile::NullDevice() {
  ReplacementFile device;
  device.out_ = OutputFile(-1);
  device.device_ = true;
  return device;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Discard();
    out_ = std::move(other.out_);
    device_ = std::exchange(other.device_, false);
    directory_ = std::move(other.directory_);
    temporaryName_ = std::exchange(other.temporaryName_, {});
    targetName_ = std::exchange(other.targetName_, {});
    slot_ = std::exchange(other.slot_, -1);
    way_ = std::exchange(other.way_, TemporaryWay::kNamed);
    finished_ = std::exchange(other.finished_, false);
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Discard(); }

FileResult<> ReplacementFile::TakePermissionsOf(const FileStatus& like) {
  if (device_) return {};
  if (out_.IsOpen()) return out_.SetPermissions(like);
  if (!directory_ || temporaryName_.empty()) return FileError{kDosGeneralFailure, EBADF};
  // Finished and closed: by the temporary's name, which is this process's.
  const int dir = directory_->Fd();
  const char* name = temporaryName_.c_str();
  struct stat info;
  if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return HostFailure(errno);
  if ((info.st_uid != like.owner || info.st_gid != like.group) &&
      fchownat(dir, name, like.owner, like.group, AT_SYMLINK_NOFOLLOW) != 0) {
    // Not allowed: the file stays this user's, with the permissions.
  }
  if ((info.st_mode & 07777) != like.mode && fchmodat(dir, name, like.mode, 0) != 0)
    return HostFailure(errno);
  return {};
}

FileResult<> ReplacementFile::Finish() {
  if (device_) return out_.Close();
  if (!out_.IsOpen() || finished_) return FileError{kDosGeneralFailure, EBADF};
  // The one flush of the new version: its data, and the time set on it.
  FileResult<> finished = out_.Sync();
  // A temporary without a name is linked through its open descriptor.
  if (finished && way_ == TemporaryWay::kNamed) finished = out_.Close();
  if (!finished) {
    Discard();
    return finished;
  }
  finished_ = true;
  return finished;
}

HostFile ReplacementFile::Temporary() const {
  HostFile file;
  file.directory = directory_;
  file.name = temporaryName_;
  if (directory_ && !temporaryName_.empty()) {
    if (FileResult<FileStatus> status = ReadStatusAt(directory_->Fd(), temporaryName_, false))
      file.status = *status;
  }
  return file;
}

FileResult<> ReplacementFile::Install(bool replaceExisting) {
  if (device_) return {};
  if (!finished_) {
    Discard();
    return FileError{kDosGeneralFailure, EBADF};
  }
  if (temporaryName_.empty()) {
    if (FileResult<> named = NameTemporary(); !named) return named;
  }
  const int dir = directory_->Fd();
  // Only a regular file or a symbolic link is ever renamed over: whatever
  // else took the name meanwhile stays.
  struct stat info;
  if (fstatat(dir, targetName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    Discard();
    return FileError{kDosAccessDenied, EACCES};
  }
  int result = 0;
  if (replaceExisting) {
    result = renameat(dir, temporaryName_.c_str(), dir, targetName_.c_str());
  } else {
    result = renameat2(dir, temporaryName_.c_str(), dir, targetName_.c_str(), RENAME_NOREPLACE);
    // A file system without that flag: a second link cannot be made over an
    // existing name either.
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = linkat(dir, temporaryName_.c_str(), dir, targetName_.c_str(), 0);
      if (result == 0) unlinkat(dir, temporaryName_.c_str(), 0);
    }
  }
  if (result != 0) {
    const int hostError = errno;
    if (hostError == EEXIST && !replaceExisting) return FileError{kDosAccessDenied, EEXIST};
    Discard();
    return HostFailure(hostError);
  }
  UnregisterTemporary(slot_);
  slot_ = -1;
  temporaryName_.clear();
  // The new name itself made durable. A directory held only for searching
  // cannot be synced through its handle; it is opened for that, where it
  // can be read.
  if (fsync(dir) != 0) {
    int hostError = errno;
    if (hostError == EBADF) {
      const int opened = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (opened < 0) return {};
      hostError = fsync(opened) == 0 ? 0 : errno;
      close(opened);
    }
    if (hostError != 0 && hostError != EINVAL) return HostFailure(hostError);
  }
  return {};
}

FileResult<> ReplacementFile::NameTemporary() {
  const int dir = directory_->Fd();
  for (int n = 0;; ++n) {
    std::string name = TemporaryName(n);
    // Registered first, so that a signal caught once the link is made
    // finds the name to remove.
    const int slot = RegisterTemporary(dir, name);
    if (slot < 0) {
      Discard();
      return FileError{kDosTooManyOpenFiles, EMFILE};
    }
    if (LinkDescriptor(out_.Descriptor(), way_, dir, name.c_str()) == 0) {
      temporaryName_ = std::move(name);
      slot_ = slot;
      break;
    }
    const int hostError = errno;
    UnregisterTemporary(slot);
    if (hostError != EEXIST || n >= 999) {
      Discard();
      return HostFailure(hostError);
    }
  }
  FileResult<> closed = out_.Close();
  if (!closed) Discard();
  return closed;
}

FileResult<> ReplacementFile::Commit() {
  FileResult<> finished = Finish();
  if (!finished) return finished;
  return Install();
}

void ReplacementFile::Discard() {
  out_.Close();
  if (!temporaryName_.empty()) {
    unlinkat(directory_->Fd(), temporaryName_.c_str(), 0);
    UnregisterTemporary(slot_);
    temporaryName_.clear();
  }
  slot_ = -1;
  device_ = false;
  way_ = TemporaryWay::kNamed;
  finished_ = false;
  directory_.reset();
  targetName_.clear();
}

}  // namespace wordkit
