/*
 * Wraps host descriptors in handles that own them, and replaces a file by writing a temporary
 * beside it and renaming that over the old name. A replacement passes through Finish, which syncs
 * and closes the temporary, and then Install, which renames it; a failed sync, close or rename
 * discards it. Meanwhile a slot in a static table holds the temporary's path, so that a signal
 * handler can unlink it without reaching any object.
 */
#include "platform/file_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace wordkit {
namespace {

// Unlisted errors fall to the general number: ENOENT gives 2, EROFS gives 5, ENOSPC gives 31.
// HostFailure keeps the errno beside it, so the detail is not lost.
int DosErrorOf(int hostError) {
  switch (hostError) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENXIO:
    case EBUSY:
      return kDosAccessDenied;
    default:
      return kDosGeneralFailure;
  }
}

// Temporary files of replacements in progress, for a signal handler to
// remove. A fixed table, since the handler may neither allocate nor lock:
// a slot's path is complete before the slot is marked as used.
constexpr int kTemporarySlots = 16;
constexpr std::size_t kTemporaryPathMax = PATH_MAX;
struct TemporarySlot {
  volatile std::sig_atomic_t used;
  char path[kTemporaryPathMax];
};
TemporarySlot temporarySlots[kTemporarySlots];

}  // namespace

bool Fail(FileError& error, int dosError, int hostError) {
  error.dosError = dosError;
  error.hostError = hostError;
  return false;
}

bool HostFailure(FileError& error, int hostError) {
  return Fail(error, DosErrorOf(hostError), hostError);
}

int OpenRegularFile(const std::string& path, int flags, unsigned mode, bool nonBlocking,
                    FileError& error) {
  // O_NONBLOCK keeps a FIFO or device that took the file's place from
  // blocking the open; such a thing is closed again unused.
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) {
    HostFailure(error, errno);
    return -1;
  }
  struct stat info;
  // The check looks at the descriptor, not the path, so what is checked is what was opened. `info`
  // holds nothing usable when fstat fails, hence the separate flag.
  const bool statusRead = fstat(fd, &info) == 0;
  if (!statusRead || !S_ISREG(info.st_mode)) {
    const bool directory = statusRead && S_ISDIR(info.st_mode);
    close(fd);
    Fail(error, kDosAccessDenied, directory ? EISDIR : EACCES);
    return -1;
  }
  if (!nonBlocking) {
    int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

int RegisterTemporary(const std::string& path) {
  // The terminating zero needs a byte too, so a path of exactly kTemporaryPathMax characters is
  // refused.
  if (path.size() >= kTemporaryPathMax) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (temporarySlots[i].used) continue;
    std::memcpy(temporarySlots[i].path, path.c_str(), path.size() + 1);
    // Keeps the compiler from moving the copy past the flag, which would let a handler see a used
    // slot with half a path.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporarySlots[i].used = 1;
    return i;
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  // The range test lets callers pass the -1 of a failed registration.
  if (slot >= 0 && slot < kTemporarySlots) temporarySlots[slot].used = 0;
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (!temporarySlots[i].used) continue;
    unlink(temporarySlots[i].path);
    temporarySlots[i].used = 0;
  }
}

// --- FileHandle, InputFile and OutputFile ---

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), open_(other.open_) {
  other.fd_ = -1;
  other.open_ = false;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then copy back the closed
  // state.
  if (this != &other) {
    FileError ignored;
    Close(ignored);
    fd_ = other.fd_;
    open_ = other.open_;
    other.fd_ = -1;
    other.open_ = false;
  }
  return *this;
}

FileHandle::~FileHandle() {
  FileError ignored;
  Close(ignored);
}

bool FileHandle::Close(FileError& error) {
  if (!open_) return true;
  // The handle counts as closed before close() runs, so a later Close, such as the destructor's,
  // cannot close a descriptor number that has since been reused. An interrupted close is taken as
  // done and not retried for the same reason.
  open_ = false;
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) return HostFailure(error, errno);
  return true;
}

long InputFile::Read(char* buffer, std::size_t n, int& error) {
  if (!open_) {
    error = EBADF;
    return -1;
  }
  if (fd_ < 0) return 0;
  for (;;) {
    ssize_t count = read(fd_, buffer, n);
    if (count >= 0) return static_cast<long>(count);
    // EAGAIN included: the file was opened so that no read waits.
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool InputFile::Status(FileStatus& status, FileError& error) const {
  status = FileStatus{};
  if (fd_ < 0) return open_;
  int hostError = 0;
  if (!ReadStatus(fd_, status, hostError)) return HostFailure(error, hostError);
  return true;
}

bool InputFile::SetTime(const FileTime& time, FileError& error) {
  if (fd_ < 0) return open_;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // The first entry is the access time, which stays as it is; the second is the modification time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  if (futimens(fd_, times) != 0 || fsync(fd_) != 0) return HostFailure(error, errno);
  return true;
}

long OutputFile::Write(const char* data, std::size_t n, int& error) {
  if (!open_) {
    error = EBADF;
    return -1;
  }
  if (fd_ < 0) return static_cast<long>(n);
  // A write may take only part of the data. If 60 of 100 bytes go out and the disk is then full,
  // this call returns 60, and a further call for the rest returns -1 with the errno.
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

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Finish(FileError& error) {
  if (device_) return out_.Close(error);
  if (!out_.IsOpen() || temporaryPath_.empty()) return Fail(error, kDosGeneralFailure, EBADF);
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (fsync(out_.fd_) != 0) {
    // Saved first, since the close and unlink in Discard can overwrite errno.
    const int hostError = errno;
    Discard();
    return HostFailure(error, hostError);
  }
  if (!out_.Close(error)) {
    Discard();
    return false;
  }
  return true;
}

HostFile ReplacementFile::Temporary() const {
  HostFile file;
  file.path = temporaryPath_;
  file.directory = directory_;
  int ignored = 0;
  ReadStatus(temporaryPath_, false, file.status, ignored);
  return file;
}

bool ReplacementFile::Install(FileError& error) {
  if (device_) return true;
  // An open sink means that Finish has not run, so the contents may be incomplete and are not
  // installed.
  if (out_.IsOpen() || temporaryPath_.empty()) {
    Discard();
    return Fail(error, kDosGeneralFailure, EBADF);
  }
  // Only a regular file or a symbolic link is ever renamed over: whatever
  // else took the name meanwhile stays.
  struct stat info;
  // A missing target makes lstat fail, and the rename then simply creates the name.
  if (lstat(targetPath_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    Discard();
    return Fail(error, kDosAccessDenied, EACCES);
  }
  if (rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    int hostError = errno;
    Discard();
    return HostFailure(error, hostError);
  }
  // The temporary's name is gone now. Clearing the slot and the path keeps the signal handler and
  // the destructor's Discard from unlinking a later file of that name.
  UnregisterTemporary(slot_);
  slot_ = -1;
  temporaryPath_.clear();
  // Make the new name itself durable.
  int directory = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors here are ignored, as the new version is already in place.
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

bool ReplacementFile::Commit(FileError& error) { return Finish(error) && Install(error); }

// May be called in any state and repeatedly: an empty path skips the unlink. The slot is released
// only after the unlink, so a signal in between still finds the temporary.
void ReplacementFile::Discard() {
  FileError ignored;
  out_.Close(ignored);
  if (!temporaryPath_.empty()) {
    unlink(temporaryPath_.c_str());
    UnregisterTemporary(slot_);
    temporaryPath_.clear();
  }
  slot_ = -1;
  device_ = false;
  targetPath_.clear();
}

}  // namespace wordkit
