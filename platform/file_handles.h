// Open host files: the handles that the text readers and writers work
// through, and the replacement of a file by a new version that is written
// beside it and put in its place only when complete.
#pragma once

#include <cstddef>
#include <string>

#include "platform/dos_names.h"
#include "platform/file_status.h"
#include "platform/stream.h"

namespace wordkit {

// MS-DOS error numbers that callers tell apart.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidDrive = 15;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosGeneralFailure = 31;

// Why an operation failed: the MS-DOS number for the program's own
// decisions, and the host's errno for a run-time error report (never 0
// after a failure).
struct FileError {
  int dosError = 0;
  int hostError = 0;
};

// Fills `error` and gives false, for `return Fail(...)`.
bool Fail(FileError& error, int dosError, int hostError);
// The same with the MS-DOS number that goes with a host errno.
bool HostFailure(FileError& error, int hostError);

// The host file that a name is bound to: found once, when the name was
// accepted, and worked on by every later step, so that a directory that
// changes meanwhile cannot put another file in its place.
struct HostFile {
  DeviceKind device = DeviceKind::kNone;  // a device has no host path
  std::string path;                       // the entry, or where a missing file will be made
  std::string directory;                  // the host directory that holds it
  FileStatus status;                      // as found when bound, symbolic links followed

  bool IsDevice() const { return device != DeviceKind::kNone; }
};

// An open host file, or a device without one; closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();  // closes a file still open, ignoring errors

  bool IsOpen() const { return open_; }
  // False when the host reports an error (for a file written, a delayed
  // write error shows here).
  bool Close(FileError& error);

 protected:
  friend class DosFileSystem;
  friend class ReplacementFile;
  int fd_ = -1;  // -1 for a device
  bool open_ = false;
};

// A file or device opened for reading. Devices read as empty. A file is
// read without waiting: a read that would block is a read error.
class InputFile : public ByteSource, public FileHandle {
 public:
  long Read(char* buffer, std::size_t n, int& error) override;
  // The file as it is now (all zero for a device).
  bool Status(FileStatus& status, FileError& error) const;
  // Sets the file's modification time and makes it durable; a device's
  // time is left alone.
  bool SetTime(const FileTime& time, FileError& error);
};

// A file or the null device opened for writing. Write takes every byte it
// can; fewer than asked means the disk is full.
class OutputFile : public ByteSink, public FileHandle {
 public:
  long Write(const char* data, std::size_t n, int& error) override;
};

// A new version of a file, written to a temporary file beside it and put in
// its place by Install only when complete: until then the old file stays
// as it was, whatever happens. The null device is written directly.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // discards what was not installed

  bool IsOpen() const { return out_.IsOpen(); }
  // Where the new version is written; only while open.
  ByteSink& Sink() { return out_; }
  // Flushes the new version to disk and closes it. False when either
  // fails; the temporary is then removed and the old file is untouched.
  bool Finish(FileError& error);
  // The finished new version, for a last look before it is installed.
  HostFile Temporary() const;
  // Renames the finished new version over the name. False when that
  // fails; the temporary is then removed.
  bool Install(FileError& error);
  // Finish, then Install.
  bool Commit(FileError& error);
  // Removes the temporary; the old file stays as it was.
  void Discard();

 private:
  friend class DosFileSystem;
  OutputFile out_;
  bool device_ = false;        // the null device, written directly
  std::string temporaryPath_;  // empty once installed or discarded
  std::string targetPath_;
  std::string directory_;  // the directory of both, fsync'd after the rename
  int slot_ = -1;
};

// Opens a host file that must be a regular file, without blocking on
// whatever may have taken its place since it was looked at. With
// `nonBlocking` the descriptor stays so, and reads never wait.
int OpenRegularFile(const std::string& path, int flags, unsigned mode, bool nonBlocking,
                    FileError& error);

// Registers a temporary file for RemoveTemporaryFiles; -1 when the table
// is full.
int RegisterTemporary(const std::string& path);
void UnregisterTemporary(int slot);

// Removes every temporary file of a ReplacementFile not yet installed or
// discarded. Only async-signal-safe calls: for the handler of a caught
// signal, before the program dies.
void RemoveTemporaryFiles();

}  // namespace wordkit
