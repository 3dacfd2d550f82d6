// The host's files and directories as the programs expect to find them on
// drive C:.
//
// Drive C: is a host directory (the host's root for the real programs, a
// temporary directory in tests); its current directory is a directory under
// it. Names come in as the user typed them: 8.3 components, backslashes,
// code page 437 bytes, device names. Every operation first expands a name
// to its full path and then looks up each component in its host directory
// without regard to the case of A-Z, so host paths are only ever derived
// from typed names, never taken from them.
//
// Host names that are not valid 8.3 names get short aliases (english-words.dny
// is ENGLIS~1.DNY), and typed names match either. The device names NUL, CON,
// PRN, AUX, LPT1-LPT4, COM1-COM4 and CLOCK$ count in every directory, with
// any extension. A regular file whose owner write bit is clear is read-only
// even for root; a directory that cannot be written is a write-protected
// device. Character and block devices, FIFOs and sockets of the host are
// never opened, deleted, renamed over or replaced, so nothing here blocks on
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrDevice = 0x40;
// Every attribute a search can ask for.
inline constexpr std::uint8_t kAttrAnyEntry = 0x3F;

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
// The stamp's local time; false for 0 or a stamp that names no time.
bool UnpackFileTime(std::uint32_t stamp, FileTime& time);

// Bytes that may stand in a file name: 33-126 except " * + , / ; < = > ? [ ] ^ |,
// and 128-254.
bool IsFileNameChar(unsigned char c);

enum class DeviceKind { kNone, kNul, kConsole, kOther };

// The device that the last component of `name` names: its part before the
// first dot, in any case (nul.bck is the null device). Text only; whether
// the directory in front of it exists is checked where the name is used.
DeviceKind DeviceOf(std::string_view name);

// An open host file, or a device without one; closed when it goes.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();  // closes a file still open, ignoring errors

  bool IsOpen() const { return open_; }
  // False with the host's errno when the host reports an error (for a file
  // written, a delayed write error shows here).
  bool Close(int& error);

 protected:
  friend class DosFileSystem;
  friend class ReplacementFile;
  int fd_ = -1;  // -1 for a device
  bool open_ = false;
};

// A file or device opened for reading. Devices read as empty.
class InputFile : public ByteSource, public FileHandle {
 public:
  long Read(char* buffer, std::size_t n, int& error) override;
};

// A file or the null device opened for writing. Write takes every byte it
// can; fewer than asked means the disk is full.
class OutputFile : public ByteSink, public FileHandle {
 public:
  long Write(const char* data, std::size_t n, int& error) override;
};

// A new version of a file, written to a temporary file beside it and put in
// its place by Commit only when complete: until then the old file stays as
// it was, whatever happens. The null device is written directly.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();  // discards what was not committed

  bool IsOpen() const { return out_.IsOpen(); }
  // Where the new version is written; only while open.
  ByteSink& Sink() { return out_; }
  // Flushes the new version to disk, closes it and renames it over the
  // name. False when any step fails; the temporary is then removed and the
  // old file is untouched.
  bool Commit(FileError& error);
  // Removes the temporary; the old file stays as it was.
  void Discard();

 private:
  friend class DosFileSystem;
  OutputFile out_;
  std::string temporaryPath_;  // empty when writing a device directly
  std::string targetPath_;
  int slot_ = -1;
};

// Removes every temporary file of a ReplacementFile not yet committed or
// discarded. Only async-signal-safe calls: for the handler of a caught
// signal, before the program dies.
void RemoveTemporaryFiles();

// What an existence test gives for a file (all 0 for a device).
struct FileInfo {
  FileTime time;
  std::uint32_t stamp = 0;  // packed, as PackFileTime
  long long size = 0;
};

enum class OpenAccess { kReadOnly, kReadWrite };

// One entry of a directory search.
struct DirEntry {
  std::string name;  // as shown: upper case, 8.3 with its dot, or the alias
  std::uint8_t attributes = 0;
  long long size = 0;
  std::uint32_t stamp = 0;
};

// The state of one directory search: the matching entries, found in full
// when the search starts.
class DirectorySearch {
 public:
  // The MS-DOS error of the last step: 2 or 3 when the first found nothing,
  // 18 when no more entries follow.
  int Error() const { return error_; }

 private:
  friend class DosFileSystem;
  std::vector<DirEntry> entries_;
  std::size_t next_ = 0;
  int error_ = 0;
};

class DosFileSystem {
 public:
  // `rootDirectory` is the host directory that drive C:'s root stands for.
  // `currentDirectory` must lie under it; empty means the process's working
  // directory. One outside the root is taken as the root.
  explicit DosFileSystem(std::string rootDirectory = "/", std::string currentDirectory = "");

  // C:'s current directory in full, upper case, without a trailing
  // backslash except for the root: "C:\HOME\ANN\DICTS".
  const std::string& CurrentDirectory() const { return currentDirectory_; }

  // The full path of `name` in upper case: drive and colon, the path from
  // the root, "." and ".." resolved (".." stops at the root), runs of
  // separators as one, a trailing dot of a component dropped, a trailing
  // backslash kept. "/" counts as "\". An empty name or a bare drive gives
  // that drive's current directory with a trailing backslash. Only C:
  // exists; another drive's current directory is its root. The result may
  // be longer than a TextLine holds when the current directory is deep.
  std::string FullPath(std::string_view name) const;

  // The host path that `name` leads to, for an existing entry or for one
  // that would be created.
  bool HostPath(std::string_view name, std::string& hostPath, FileError& error) const;

  // The device that `name` names (DeviceOf), and whether that is the console:
  // the console cannot be read or created as a file, its writer is the
  // screen.
  DeviceKind Device(std::string_view name) const { return DeviceOf(name); }
  bool IsConsoleDevice(std::string_view name) const {
    return DeviceOf(name) == DeviceKind::kConsole;
  }

  // The existence test: opens the file or device and closes it again.
  // With read and write access a read-only file, a directory and a missing
  // file fail; with read-only access only the last two. Every device
  // passes.
  bool TestOpen(std::string_view name, OpenAccess access, FileInfo& info, FileError& error) const;

  // Opens for reading with read-only access. NUL and the other devices
  // read as empty; the console cannot be read.
  bool OpenRead(std::string_view name, InputFile& file, FileError& error) const;

  // Creates a file, or cuts an existing one to length 0. NUL takes every
  // write; the console and the other devices cannot be created.
  bool Create(std::string_view name, OutputFile& file, FileError& error) const;

  // Starts a new version of `name` (see ReplacementFile); refused where
  // Create is, and for a file that could not be replaced whole.
  bool Replace(std::string_view name, ReplacementFile& file, FileError& error) const;

  // Deletes a file. Devices, directories and read-only files are refused.
  bool Delete(std::string_view name, FileError& error) const;

  // The exact modification time of a file, and setting it (the backup
  // keeps the old file's time). Setting a device's time does nothing.
  bool GetFileTime(std::string_view name, FileTime& time, FileError& error) const;
  bool SetFileTime(std::string_view name, const FileTime& time, FileError& error) const;

  // True when both names lead to the same existing host file, also through
  // hard or symbolic links. Devices are never the same file.
  bool SameFile(std::string_view first, std::string_view second) const;

  // Directory search. `pattern` is a path whose last component is a mask
  // with * and ?; `attributes` admits hidden (02h), system (04h) and
  // directory (10h) entries, plain files always come back. Entries come in
  // byte order of their host names, "." and ".." first in a subdirectory.
  // False when no entry matches (search.Error() says why).
  bool FindFirst(std::string_view pattern, std::uint8_t attributes, DirectorySearch& search,
                 DirEntry& entry) const;
  bool FindNext(DirectorySearch& search, DirEntry& entry) const;

  // Free and total bytes of the file system that holds the drive's root;
  // `drive` is 0 for the current drive, 1 for A:, 3 for C:. -1 for a drive
  // that does not exist.
  long long FreeBytes(int drive) const;
  long long TotalBytes(int drive) const;
  // The same for the file system that holds the directory `name`.
  bool DiskSpace(std::string_view name, long long& freeBytes, long long& totalBytes) const;

 private:
  struct Resolved;
  // FullPath with the case of the name kept.
  std::string Expand(std::string_view name) const;
  bool Resolve(std::string_view name, Resolved& out, FileError& error) const;
  static bool MayOpen(const Resolved& resolved, FileError& error);
  static bool MayWrite(const Resolved& resolved, FileError& error);
  bool SpaceOf(const std::string& hostPath, long long& freeBytes, long long& totalBytes) const;

  std::string root_;  // the host directory of C:\, "" for the host's root
  // The current directory's components: host names in code page 437, or
  // aliases where those cannot be typed.
  std::vector<std::string> currentComponents_;
  std::string currentDirectory_;
};

}  // namespace wordkit
