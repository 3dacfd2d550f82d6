#include "drive/replacement_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>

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

// The name under /proc through which a descriptor of this process leads
// to its file.
std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links the file open as `fd` to `name` in `directory`, in the way `way`.
int LinkDescriptor(int fd, TemporaryWay way, int directory, const char* name) {
  if (way == TemporaryWay::kLinkedByDescriptor)
    return linkat(fd, "", directory, name, AT_EMPTY_PATH);
  return linkat(AT_FDCWD, ProcPathOf(fd).c_str(), directory, name, AT_SYMLINK_FOLLOW);
}

// Gives the new version `fd` the permissions of `like`, and its owner
// where the host allows it.
FileResult<> TakePermissions(int fd, const FileStatus& like) {
  if (fchown(fd, like.owner, like.group) != 0) {
    // Not allowed (only root gives a file away): the new version stays
    // this user's, with the same permissions.
  }
  if (fchmod(fd, like.mode) != 0) return HostFailure(errno);
  return {};
}

// Starts a new version of `targetName` in `directory`, in a temporary file
// there: one without a name where the host allows it (TemporaryWay), else
// one made exclusively under a hidden name of this process, never through
// a link, and registered for removal by a caught signal before it is
// created, so that no moment of the creation can leave it behind. With
// `like` it takes that file's permissions, and its owner where the host
// allows it.
FileResult<ReplacementFile> CreateTemporary(const HeldDirectory& directory,
                                            const std::string& targetName, const FileStatus* like,
                                            const TemporaryWays& ways) {
  // Private until it has the permissions it is made like.
  const mode_t mode = like ? 0600 : 0666;
  const FileResult<UnnamedTemporary> unnamed = OpenUnnamedTemporary(directory->Fd(), mode, ways);
  if (!unnamed) return unnamed.Error();
  if (unnamed->fd >= 0) {
    ReplacementFile replacement(directory, targetName, *unnamed);
    if (like) {
      if (const FileResult<> taken = TakePermissions(unnamed->fd, *like); !taken)
        return taken.Error();
    }
    return replacement;
  }
  for (int n = 0;; ++n) {
    std::string name = TemporaryName(n);
    const int slot = RegisterTemporary(directory->Fd(), name);
    if (slot < 0) return FileError{kDosTooManyOpenFiles, EMFILE};
    const int fd = openat(directory->Fd(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      const int hostError = errno;
      UnregisterTemporary(slot);
      if (hostError != EEXIST || n >= 999) return HostFailure(hostError);
      continue;
    }
    // From here the replacement owns the file: a failure discards it.
    ReplacementFile replacement(directory, std::move(name), targetName, fd, slot);
    if (like) {
      if (const FileResult<> taken = TakePermissions(fd, *like); !taken) return taken.Error();
    }
    return replacement;
  }
}

}  // namespace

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

FileResult<ReplacementFile> Replace(const HostFile& file, const ReplaceOptions& options) {
  if (file.IsDevice()) {
    if (file.device != DeviceKind::kNul) return FileError{kDosAccessDenied, EACCES};
    // The null device, written directly.
    return ReplacementFile::NullDevice();
  }
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  // The entry as it is now: a link there is only a name, replaced as one.
  const FileResult<FileStatus> status = StatusAtName(file);
  if (!status) return status.Error();
  if (const FileResult<> replaceable = MayReplace(file, *status); !replaceable)
    return replaceable.Error();

  const FileStatus* like = options.permissionsOf ? &options.permissionsOf->status
                           : status->kind == FileStatus::Kind::kRegular ? &*status
                                                                        : nullptr;
  if (like && like->kind != FileStatus::Kind::kRegular) like = nullptr;
  return CreateTemporary(file.directory, file.name, like, options.temporaryWays);
}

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
