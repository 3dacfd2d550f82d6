#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/cp437.h"

namespace wordkit {

struct DosFileSystem::Resolved {
  enum Kind { kMissing, kRegular, kDirectory, kSpecial, kDevice };
  Kind kind = kMissing;
  DeviceKind device = DeviceKind::kNone;
  // The host path of the entry, or where a missing file would be created.
  std::string hostPath;
  // The host directory that holds it.
  std::string hostDirectory;
  // The entry's status, symbolic links followed (for existing entries).
  struct stat info {};
};

namespace {

// The devices, each with its kind; compared on the name part of the last
// component.
struct DeviceName {
  const char* name;
  DeviceKind kind;
};
constexpr DeviceName kDevices[] = {
    {"CON", DeviceKind::kConsole},  {"PRN", DeviceKind::kOther},  {"NUL", DeviceKind::kNul},
    {"LPT1", DeviceKind::kOther},   {"LPT2", DeviceKind::kOther}, {"LPT3", DeviceKind::kOther},
    {"LPT4", DeviceKind::kOther},   {"COM1", DeviceKind::kOther}, {"COM2", DeviceKind::kOther},
    {"COM3", DeviceKind::kOther},   {"COM4", DeviceKind::kOther}, {"AUX", DeviceKind::kOther},
    {"CLOCK$", DeviceKind::kOther},
};

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

bool Fail(FileError& error, int dosError, int hostError) {
  error.dosError = dosError;
  error.hostError = hostError;
  return false;
}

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

bool HostFailure(FileError& error, int hostError) {
  return Fail(error, DosErrorOf(hostError), hostError);
}

// A byte that may stand in a listed 8.3 name or an alias: a file-name
// character other than the separators, the dot and lower-case letters.
bool IsShortNameChar(char c) {
  return IsFileNameChar(static_cast<unsigned char>(c)) && c != '.' && c != '\\' && c != ':' &&
         !(c >= 'a' && c <= 'z');
}

// An upper-case name that can be listed as it is: 1 to 8 characters, and a
// dot with 1 to 3 more, none refused, and not a device's name.
bool IsValidShortName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view stem = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > 3)) return false;
  for (char c : stem)
    if (!IsShortNameChar(c)) return false;
  for (char c : extension)
    if (!IsShortNameChar(c)) return false;
  return DeviceOf(stem) == DeviceKind::kNone;
}

// The next code point of UTF-8 text, or -1 for a byte that starts no valid
// sequence (which is then skipped alone).
long NextCodePoint(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  int length = lead < 0x80                    ? 1
               : lead >= 0xC2 && lead <= 0xDF ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return -1;
  }
  long codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++at;
    return -1;
  }
  at += length;
  return codePoint;
}

// The characters an alias is made of: upper case, blanks dropped, every
// character that short names refuse or code page 437 lacks as "_", dots
// kept for splitting.
std::string AliasCharacters(std::string_view hostName) {
  std::string out;
  for (std::size_t at = 0; at < hostName.size();) {
    long codePoint = NextCodePoint(hostName, at);
    int byte = codePoint < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(codePoint));
    if (byte < 0) {
      out += '_';
      continue;
    }
    char c = UpperAscii(static_cast<char>(byte));
    if (c == ' ') continue;
    out += c == '.' || IsShortNameChar(c) ? c : '_';
  }
  return out;
}

struct ListedEntry {
  std::string hostName;
  bool hasCp437 = false;
  std::string cp437;    // the host name in code page 437, when it has one
  std::string dosName;  // as listed: the upper-case name or the alias
};

// The entries of a host directory in byte order of their names, without
// "." and "..", each with the name it is listed under.
std::vector<ListedEntry> ListHostDirectory(const std::string& directory, bool& ok) {
  std::vector<ListedEntry> entries;
  DIR* dir = opendir(directory.c_str());
  ok = dir != nullptr;
  if (!ok) return entries;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::move(name), false, {}, {}});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.hostName < b.hostName; });

  // First the names that are valid short names as they stand; the first of
  // several that differ only in case keeps its name.
  std::set<std::string> taken;
  for (ListedEntry& entry : entries) {
    entry.hasCp437 = Utf8TextToCp437(entry.hostName, entry.cp437);
    if (!entry.hasCp437) continue;
    std::string upper = UpperText(entry.cp437);
    if (IsValidShortName(upper) && taken.insert(upper).second) entry.dosName = upper;
  }
  // Then the aliases, in byte order, each with the smallest free number.
  for (ListedEntry& entry : entries) {
    if (!entry.dosName.empty()) continue;
    std::string chars = AliasCharacters(entry.hostName);
    chars.erase(0, chars.find_first_not_of('.'));
    std::size_t lastDot = chars.rfind('.');
    std::string stem = chars.substr(0, lastDot);
    stem.erase(std::remove(stem.begin(), stem.end(), '.'), stem.end());
    std::string extension = lastDot == std::string::npos ? "" : chars.substr(lastDot + 1, 3);
    for (int n = 1;; ++n) {
      std::string suffix = "~" + std::to_string(n);
      std::string alias = stem.substr(0, 8 - suffix.size()) + suffix;
      if (!extension.empty()) alias += "." + extension;
      if (taken.insert(alias).second) {
        entry.dosName = alias;
        break;
      }
    }
  }
  return entries;
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The host name in `directory` that a typed component (code page 437)
// stands for: the name itself when it exists exactly, else the first name
// in byte order that equals it or its alias in any case. Empty when none.
std::string FindHostName(const std::string& directory, const std::string& component) {
  std::string utf8 = Cp437TextToUtf8(component);
  if (utf8.empty() || utf8.find('/') != std::string::npos || utf8 == "." || utf8 == "..") return {};
  struct stat info;
  if (lstat(Join(directory, utf8).c_str(), &info) == 0) return utf8;
  bool ok;
  for (const ListedEntry& entry : ListHostDirectory(directory, ok)) {
    if ((entry.hasCp437 && EqualIgnoringCase(entry.cp437, component)) ||
        EqualIgnoringCase(entry.dosName, component))
      return entry.hostName;
  }
  return {};
}

// Whether files can be made, replaced and deleted in a directory: its
// owner write bit is set (also when running as root) and the host allows
// writing (a read-only file system does not).
bool DirectoryWritable(const std::string& directory, int& hostError) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0) {
    hostError = errno;
    return false;
  }
  if ((info.st_mode & S_IWUSR) == 0) {
    hostError = EACCES;
    return false;
  }
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK, AT_EACCESS) != 0) {
    hostError = errno;
    return false;
  }
  return true;
}

// Opens a regular file. O_NONBLOCK keeps a FIFO or device that took the
// file's place since it was looked at from blocking the open; such a thing
// is closed again unused.
int OpenRegular(const std::string& path, int flags, mode_t mode, FileError& error) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    HostFailure(error, errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    bool directory = S_ISDIR(info.st_mode);
    close(fd);
    Fail(error, kDosAccessDenied, directory ? EISDIR : EACCES);
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

FileTime ModificationTime(const struct stat& info) {
  return {static_cast<long long>(info.st_mtim.tv_sec), static_cast<long>(info.st_mtim.tv_nsec)};
}

std::string RealPathOr(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  std::free(real);
  return result;
}

std::vector<std::string> SplitOn(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The 11-byte form of a search mask: name and extension fields padded with
// blanks, "*" filling the rest of its field with "?".
std::string MaskForm(std::string_view mask) {
  std::string form(11, ' ');
  std::size_t at = 0;
  auto field = [&](std::size_t start, std::size_t width) {
    std::size_t filled = 0;
    for (; at < mask.size() && mask[at] != '.'; ++at) {
      if (filled >= width) continue;
      if (mask[at] == '*') {
        while (filled < width) form[start + filled++] = '?';
      } else {
        form[start + filled++] = mask[at];
      }
    }
  };
  field(0, 8);
  if (at < mask.size()) ++at;  // the dot
  field(8, 3);
  return form;
}

// The 11-byte form of a listed name.
std::string NameForm(std::string_view name) {
  std::string form(11, ' ');
  if (name == "." || name == "..") {
    form.replace(0, name.size(), name);
    return form;
  }
  std::size_t dot = name.find('.');
  std::string_view stem = name.substr(0, std::min<std::size_t>(dot, 8));
  form.replace(0, stem.size(), stem);
  if (dot != std::string_view::npos) {
    std::string_view extension = name.substr(dot + 1, 3);
    form.replace(8, extension.size(), extension);
  }
  return form;
}

bool MaskMatches(const std::string& maskForm, const std::string& nameForm) {
  for (std::size_t i = 0; i < 11; ++i)
    if (maskForm[i] != '?' && maskForm[i] != nameForm[i]) return false;
  return true;
}

DirEntry EntryFor(const std::string& dosName, bool hidden, const struct stat& info) {
  DirEntry entry;
  entry.name = dosName;
  if (S_ISDIR(info.st_mode))
    entry.attributes |= kAttrDirectory;
  else if (!S_ISREG(info.st_mode))
    entry.attributes |= kAttrSystem;  // a FIFO, socket or device node: no file to open
  if (hidden) entry.attributes |= kAttrHidden;
  if ((info.st_mode & S_IWUSR) == 0) entry.attributes |= kAttrReadOnly;
  entry.size = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : 0;
  entry.stamp = PackFileTime(ModificationTime(info));
  return entry;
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

int RegisterTemporary(const std::string& path) {
  if (path.size() >= kTemporaryPathMax) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (temporarySlots[i].used) continue;
    std::memcpy(temporarySlots[i].path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporarySlots[i].used = 1;
    return i;
  }
  return -1;
}

void UnregisterTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) temporarySlots[slot].used = 0;
}

}  // namespace

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTemporarySlots; ++i) {
    if (!temporarySlots[i].used) continue;
    unlink(temporarySlots[i].path);
    temporarySlots[i].used = 0;
  }
}

bool IsFileNameChar(unsigned char c) {
  if (c >= 128) return c != 255;
  if (c <= 32 || c == 127) return false;
  return std::strchr("\"*+,/;<=>?[]^|", c) == nullptr;
}

DeviceKind DeviceOf(std::string_view name) {
  std::size_t separator = name.find_last_of("\\/:");
  std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
  std::string_view part = last.substr(0, last.find('.'));
  for (const DeviceName& device : kDevices)
    if (EqualIgnoringCase(part, device.name)) return device.kind;
  return DeviceKind::kNone;
}

std::uint32_t PackFileTime(const FileTime& time) {
  std::time_t seconds = static_cast<std::time_t>(time.seconds);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  std::uint32_t date =
      static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  std::uint32_t timeOfDay =
      static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | timeOfDay;
}

bool UnpackFileTime(std::uint32_t stamp, FileTime& time) {
  if (stamp == 0) return false;
  unsigned date = stamp >> 16;
  unsigned timeOfDay = stamp & 0xFFFF;
  struct tm local {};
  local.tm_year = static_cast<int>((date >> 9) + 80);
  local.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
  local.tm_mday = static_cast<int>(date & 31);
  local.tm_hour = static_cast<int>(timeOfDay >> 11);
  local.tm_min = static_cast<int>((timeOfDay >> 5) & 63);
  local.tm_sec = static_cast<int>((timeOfDay & 31) * 2);
  if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 ||
      local.tm_min > 59 || local.tm_sec > 59)
    return false;
  local.tm_isdst = -1;
  std::time_t seconds = mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  time = {static_cast<long long>(seconds), 0};
  return true;
}

// --- InputFile and OutputFile ---

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), open_(other.open_) {
  other.fd_ = -1;
  other.open_ = false;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    int ignored;
    Close(ignored);
    fd_ = other.fd_;
    open_ = other.open_;
    other.fd_ = -1;
    other.open_ = false;
  }
  return *this;
}

FileHandle::~FileHandle() {
  int ignored;
  Close(ignored);
}

bool FileHandle::Close(int& error) {
  if (!open_) return true;
  open_ = false;
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && close(fd) != 0 && errno != EINTR) {
    error = errno;
    return false;
  }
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
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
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

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Commit(FileError& error) {
  if (!out_.IsOpen()) return Fail(error, kDosGeneralFailure, EBADF);
  int hostError = 0;
  if (temporaryPath_.empty()) {
    // A device, written directly.
    if (!out_.Close(hostError)) return HostFailure(error, hostError);
    return true;
  }
  if (fsync(out_.fd_) != 0) {
    hostError = errno;
    Discard();
    return HostFailure(error, hostError);
  }
  if (!out_.Close(hostError)) {
    Discard();
    return HostFailure(error, hostError);
  }
  // Only a regular file is ever renamed over.
  struct stat info;
  if (lstat(targetPath_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    Discard();
    return Fail(error, kDosAccessDenied, EACCES);
  }
  if (rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    hostError = errno;
    Discard();
    return HostFailure(error, hostError);
  }
  UnregisterTemporary(slot_);
  slot_ = -1;
  temporaryPath_.clear();
  // Make the new name itself durable.
  int directory = open(ParentOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

void ReplacementFile::Discard() {
  int ignored;
  out_.Close(ignored);
  if (!temporaryPath_.empty()) {
    unlink(temporaryPath_.c_str());
    UnregisterTemporary(slot_);
    temporaryPath_.clear();
  }
  slot_ = -1;
  targetPath_.clear();
}

// --- DosFileSystem ---

DosFileSystem::DosFileSystem(std::string rootDirectory, std::string currentDirectory) {
  root_ = RealPathOr(rootDirectory.empty() ? "/" : rootDirectory);
  while (!root_.empty() && root_.back() == '/') root_.pop_back();

  std::string current;
  if (currentDirectory.empty()) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) {
      current = cwd;
      std::free(cwd);
    }
  } else {
    current = RealPathOr(currentDirectory);
  }
  std::string relative;
  if (current.size() > root_.size() && current.compare(0, root_.size(), root_) == 0 &&
      current[root_.size()] == '/')
    relative = current.substr(root_.size());

  // Each directory of the path appears under its host name where that can
  // be typed and leads back to it, else under its alias.
  std::string host = root_.empty() ? "/" : root_;
  for (const std::string& name : SplitOn(relative, '/')) {
    std::string dosName;
    std::string cp437;
    if (Utf8TextToCp437(name, cp437)) {
      std::string upper = UpperText(cp437);
      bool typable = upper.back() != '.' && DeviceOf(upper) == DeviceKind::kNone;
      for (char c : upper)
        if (!IsFileNameChar(static_cast<unsigned char>(c)) || c == '\\' || c == ':')
          typable = false;
      if (typable && FindHostName(host, upper) == name &&
          FindHostName(host, LowerText(cp437)) == name)
        dosName = cp437;
    }
    if (dosName.empty()) {
      bool ok;
      for (const ListedEntry& entry : ListHostDirectory(host, ok))
        if (entry.hostName == name) dosName = entry.dosName;
    }
    if (dosName.empty()) break;  // an unreadable directory: stay where it can be named
    currentComponents_.push_back(dosName);
    host = Join(host, name);
  }
  currentDirectory_ = "C:\\";
  for (std::size_t i = 0; i < currentComponents_.size(); ++i) {
    if (i > 0) currentDirectory_ += '\\';
    currentDirectory_ += UpperText(currentComponents_[i]);
  }
}

std::string DosFileSystem::FullPath(std::string_view name) const { return UpperText(Expand(name)); }

std::string DosFileSystem::Expand(std::string_view name) const {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  char drive = 'C';
  std::string_view rest = text;
  if (rest.size() >= 2 && rest[1] == ':' && UpperAscii(rest[0]) >= 'A' &&
      UpperAscii(rest[0]) <= 'Z') {
    drive = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  if ((rest.empty() || rest[0] != '\\') && drive == 'C') parts = currentComponents_;
  bool trailingBackslash = rest.empty() || rest.back() == '\\';
  for (std::string& part : SplitOn(rest, '\\')) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    part.erase(part.find_last_not_of('.') + 1);
    if (part.empty()) continue;  // "..." and longer runs of dots stay where they are
    parts.push_back(std::move(part));
  }
  std::string full = {drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full += '\\';
    full += parts[i];
  }
  if (trailingBackslash && !parts.empty()) full += '\\';
  return full;
}

bool DosFileSystem::Resolve(std::string_view name, Resolved& out, FileError& error) const {
  out = Resolved{};
  // A NUL byte would cut the host path short.
  if (name.find('\0') != std::string_view::npos) return Fail(error, kDosPathNotFound, ENOENT);
  // The name keeps its case: an exact match of the host name wins, and a
  // new file is made under the name as given.
  std::string full = Expand(name);
  if (full[0] != 'C') return Fail(error, kDosInvalidDrive, ENODEV);
  std::vector<std::string> parts = SplitOn(std::string_view(full).substr(3), '\\');
  bool trailingBackslash = full.size() > 3 && full.back() == '\\';

  std::string directory = root_.empty() ? "/" : root_;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // A device is no directory.
    if (DeviceOf(parts[i]) != DeviceKind::kNone) return Fail(error, kDosPathNotFound, ENOTDIR);
    std::string host = FindHostName(directory, parts[i]);
    if (host.empty()) return Fail(error, kDosPathNotFound, ENOENT);
    std::string path = Join(directory, host);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return Fail(error, kDosPathNotFound, errno);
    if (!S_ISDIR(info.st_mode)) return Fail(error, kDosPathNotFound, ENOTDIR);
    directory = path;
  }
  out.hostDirectory = directory;
  if (parts.empty()) {
    out.kind = Resolved::kDirectory;
    out.hostPath = directory;
    if (stat(directory.c_str(), &out.info) != 0) return Fail(error, kDosPathNotFound, errno);
    return true;
  }
  const std::string& last = parts.back();
  if (!trailingBackslash) {
    out.device = DeviceOf(last);
    if (out.device != DeviceKind::kNone) {
      out.kind = Resolved::kDevice;
      return true;
    }
  }
  std::string host = FindHostName(directory, last);
  if (host.empty()) {
    if (trailingBackslash) return Fail(error, kDosPathNotFound, ENOENT);
    out.kind = Resolved::kMissing;
    out.hostPath = Join(directory, Cp437TextToUtf8(last));
    return true;
  }
  out.hostPath = Join(directory, host);
  if (stat(out.hostPath.c_str(), &out.info) != 0) {
    // A symbolic link that leads nowhere: nothing to open, and nothing to
    // create through it either.
    out.kind = Resolved::kSpecial;
  } else if (S_ISREG(out.info.st_mode)) {
    out.kind = Resolved::kRegular;
  } else if (S_ISDIR(out.info.st_mode)) {
    out.kind = Resolved::kDirectory;
  } else {
    out.kind = Resolved::kSpecial;
  }
  if (trailingBackslash && out.kind != Resolved::kDirectory)
    return Fail(error, kDosPathNotFound, ENOTDIR);
  return true;
}

bool DosFileSystem::HostPath(std::string_view name, std::string& hostPath, FileError& error) const {
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  if (resolved.kind == Resolved::kDevice) return Fail(error, kDosAccessDenied, ENODEV);
  hostPath = resolved.hostPath;
  return true;
}

// Whether a resolved name that is no device can be opened as a file: only
// an existing regular file can.
bool DosFileSystem::MayOpen(const Resolved& resolved, FileError& error) {
  switch (resolved.kind) {
    case Resolved::kMissing:
      return Fail(error, kDosFileNotFound, ENOENT);
    case Resolved::kDirectory:
      return Fail(error, kDosAccessDenied, EISDIR);
    case Resolved::kSpecial:
    case Resolved::kDevice:
      return Fail(error, kDosAccessDenied, EACCES);
    case Resolved::kRegular:
      return true;
  }
  return true;
}

bool DosFileSystem::TestOpen(std::string_view name, OpenAccess access, FileInfo& info,
                             FileError& error) const {
  info = FileInfo{};
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  if (resolved.kind == Resolved::kDevice) return true;
  if (!MayOpen(resolved, error)) return false;
  bool readWrite = access == OpenAccess::kReadWrite;
  if (readWrite && (resolved.info.st_mode & S_IWUSR) == 0)
    return Fail(error, kDosAccessDenied, EACCES);
  int fd = OpenRegular(resolved.hostPath, readWrite ? O_RDWR : O_RDONLY, 0, error);
  if (fd < 0) return false;
  struct stat status;
  if (fstat(fd, &status) == 0) {
    info.time = ModificationTime(status);
    info.stamp = PackFileTime(info.time);
    info.size = static_cast<long long>(status.st_size);
  }
  if (close(fd) != 0 && errno != EINTR) return HostFailure(error, errno);
  return true;
}

bool DosFileSystem::OpenRead(std::string_view name, InputFile& file, FileError& error) const {
  file = InputFile{};
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  if (resolved.kind == Resolved::kDevice) {
    if (resolved.device == DeviceKind::kConsole) return Fail(error, kDosAccessDenied, EACCES);
    file.open_ = true;
    return true;
  }
  if (!MayOpen(resolved, error)) return false;
  int fd = OpenRegular(resolved.hostPath, O_RDONLY, 0, error);
  if (fd < 0) return false;
  file.fd_ = fd;
  file.open_ = true;
  return true;
}

// Whether a resolved name may be written, created or replaced: the null
// device and regular files that are not read-only may, and names still to
// be made; other devices, directories and special files may not.
bool DosFileSystem::MayWrite(const Resolved& resolved, FileError& error) {
  switch (resolved.kind) {
    case Resolved::kDevice:
      if (resolved.device != DeviceKind::kNul) return Fail(error, kDosAccessDenied, EACCES);
      return true;
    case Resolved::kDirectory:
      return Fail(error, kDosAccessDenied, EISDIR);
    case Resolved::kSpecial:
      return Fail(error, kDosAccessDenied, EACCES);
    case Resolved::kRegular:
      if ((resolved.info.st_mode & S_IWUSR) == 0) return Fail(error, kDosAccessDenied, EACCES);
      return true;
    case Resolved::kMissing:
      return true;
  }
  return true;
}

bool DosFileSystem::Create(std::string_view name, OutputFile& file, FileError& error) const {
  file = OutputFile{};
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  int hostError = 0;
  if (!MayWrite(resolved, error)) return false;
  if (resolved.kind == Resolved::kDevice) {
    // The null device, written directly.
    file.open_ = true;
    return true;
  }
  if (!DirectoryWritable(resolved.hostDirectory, hostError))
    return Fail(error, kDosAccessDenied, hostError);
  int fd = OpenRegular(resolved.hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0666, error);
  if (fd < 0) return false;
  file.fd_ = fd;
  file.open_ = true;
  return true;
}

bool DosFileSystem::Replace(std::string_view name, ReplacementFile& file, FileError& error) const {
  file.Discard();
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  if (!MayWrite(resolved, error)) return false;
  if (resolved.kind == Resolved::kDevice) {
    // The null device, written directly.
    file.out_.open_ = true;
    return true;
  }
  bool exists = resolved.kind == Resolved::kRegular;
  // Through a symbolic link the file it leads to is replaced, in its own
  // directory, so the link stays a link.
  std::string target = exists ? RealPathOr(resolved.hostPath) : resolved.hostPath;
  std::string directory = ParentOf(target);
  int hostError = 0;
  if (!DirectoryWritable(directory, hostError)) return Fail(error, kDosAccessDenied, hostError);

  std::string temporary;
  int fd = -1;
  for (int n = 0; fd < 0; ++n) {
    temporary =
        Join(directory, ".wordkit-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp");
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              exists ? 0600 : 0666);
    if (fd < 0 && (errno != EEXIST || n >= 999)) return HostFailure(error, errno);
  }
  int slot = RegisterTemporary(temporary);
  if (slot < 0) {
    close(fd);
    unlink(temporary.c_str());
    return Fail(error, kDosTooManyOpenFiles, EMFILE);
  }
  if (exists) {
    // The owner only where the host allows it; the permissions always.
    if (fchown(fd, resolved.info.st_uid, resolved.info.st_gid) != 0) {
    }
    if (fchmod(fd, resolved.info.st_mode & 07777) != 0) {
      hostError = errno;
      close(fd);
      unlink(temporary.c_str());
      UnregisterTemporary(slot);
      return HostFailure(error, hostError);
    }
  }
  file.out_.fd_ = fd;
  file.out_.open_ = true;
  file.temporaryPath_ = temporary;
  file.targetPath_ = target;
  file.slot_ = slot;
  return true;
}

bool DosFileSystem::Delete(std::string_view name, FileError& error) const {
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  // A device is never deleted.
  if (!MayOpen(resolved, error)) return false;
  if ((resolved.info.st_mode & S_IWUSR) == 0) return Fail(error, kDosAccessDenied, EACCES);
  int hostError = 0;
  if (!DirectoryWritable(resolved.hostDirectory, hostError))
    return Fail(error, kDosAccessDenied, hostError);
  if (unlink(resolved.hostPath.c_str()) != 0) return HostFailure(error, errno);
  return true;
}

bool DosFileSystem::GetFileTime(std::string_view name, FileTime& time, FileError& error) const {
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  switch (resolved.kind) {
    case Resolved::kRegular:
    case Resolved::kDirectory:
      time = ModificationTime(resolved.info);
      return true;
    case Resolved::kMissing:
      return Fail(error, kDosFileNotFound, ENOENT);
    default:
      return Fail(error, kDosAccessDenied, EACCES);
  }
}

bool DosFileSystem::SetFileTime(std::string_view name, const FileTime& time,
                                FileError& error) const {
  Resolved resolved;
  if (!Resolve(name, resolved, error)) return false;
  switch (resolved.kind) {
    case Resolved::kDevice:
      return true;
    case Resolved::kRegular:
      break;
    case Resolved::kMissing:
      return Fail(error, kDosFileNotFound, ENOENT);
    default:
      return Fail(error, kDosAccessDenied, EACCES);
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  if (utimensat(AT_FDCWD, resolved.hostPath.c_str(), times, 0) != 0)
    return HostFailure(error, errno);
  return true;
}

bool DosFileSystem::SameFile(std::string_view first, std::string_view second) const {
  Resolved a, b;
  FileError error;
  if (!Resolve(first, a, error) || !Resolve(second, b, error)) return false;
  auto exists = [](const Resolved& r) {
    return r.kind == Resolved::kRegular || r.kind == Resolved::kDirectory;
  };
  return exists(a) && exists(b) && a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino;
}

bool DosFileSystem::FindFirst(std::string_view pattern, std::uint8_t attributes,
                              DirectorySearch& search, DirEntry& entry) const {
  search = DirectorySearch{};
  std::string full = FullPath(pattern);
  std::size_t cut = full.rfind('\\');
  std::string directoryPart = full.substr(0, cut + 1);
  std::string mask = full.substr(cut + 1);
  Resolved directory;
  FileError error;
  if (!Resolve(directoryPart, directory, error) || directory.kind != Resolved::kDirectory) {
    search.error_ = kDosPathNotFound;
    return false;
  }
  auto admitted = [attributes](const DirEntry& e) {
    return (e.attributes & ~attributes & (kAttrHidden | kAttrSystem | kAttrDirectory)) == 0;
  };
  bool wildcards = mask.find_first_of("*?") != std::string::npos;
  if (mask.empty()) {
    // Nothing to match.
  } else if (!wildcards && DeviceOf(mask) != DeviceKind::kNone) {
    DirEntry device;
    device.name = mask.substr(0, mask.find('.'));
    device.attributes = kAttrDevice;
    search.entries_.push_back(device);
  } else {
    std::string maskForm = MaskForm(mask);
    auto consider = [&](DirEntry e) {
      if (admitted(e) && MaskMatches(maskForm, NameForm(e.name)))
        search.entries_.push_back(std::move(e));
    };
    const std::string& host = directory.hostPath;
    std::string rootHost = root_.empty() ? "/" : root_;
    if (host != rootHost) {
      struct stat info;
      if (stat(host.c_str(), &info) == 0) consider(EntryFor(".", false, info));
      if (stat(ParentOf(host).c_str(), &info) == 0) consider(EntryFor("..", false, info));
    }
    bool ok;
    for (const ListedEntry& listed : ListHostDirectory(host, ok)) {
      std::string path = Join(host, listed.hostName);
      struct stat info;
      if (stat(path.c_str(), &info) != 0) {
        // A symbolic link that leads nowhere is listed as an empty file.
        if (lstat(path.c_str(), &info) != 0) continue;
        info.st_mode = (info.st_mode & 07777) | S_IFREG;
        info.st_size = 0;
      }
      consider(EntryFor(listed.dosName, listed.hostName[0] == '.', info));
    }
  }
  if (search.entries_.empty()) {
    search.error_ = kDosFileNotFound;
    return false;
  }
  return FindNext(search, entry);
}

bool DosFileSystem::FindNext(DirectorySearch& search, DirEntry& entry) const {
  if (search.next_ >= search.entries_.size()) {
    search.error_ = kDosNoMoreFiles;
    return false;
  }
  entry = search.entries_[search.next_++];
  search.error_ = 0;
  return true;
}

bool DosFileSystem::SpaceOf(const std::string& hostPath, long long& freeBytes,
                            long long& totalBytes) const {
  struct statvfs info;
  if (statvfs(hostPath.c_str(), &info) != 0) return false;
  freeBytes = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
  totalBytes = static_cast<long long>(info.f_blocks) * static_cast<long long>(info.f_frsize);
  return true;
}

long long DosFileSystem::FreeBytes(int drive) const {
  long long freeBytes = -1, totalBytes = -1;
  if ((drive == 0 || drive == 3) && SpaceOf(root_.empty() ? "/" : root_, freeBytes, totalBytes))
    return freeBytes;
  return -1;
}

long long DosFileSystem::TotalBytes(int drive) const {
  long long freeBytes = -1, totalBytes = -1;
  if ((drive == 0 || drive == 3) && SpaceOf(root_.empty() ? "/" : root_, freeBytes, totalBytes))
    return totalBytes;
  return -1;
}

bool DosFileSystem::DiskSpace(std::string_view name, long long& freeBytes,
                              long long& totalBytes) const {
  freeBytes = totalBytes = -1;
  Resolved resolved;
  FileError error;
  if (!Resolve(name, resolved, error)) return false;
  const std::string& path =
      resolved.kind == Resolved::kDirectory ? resolved.hostPath : resolved.hostDirectory;
  return SpaceOf(path, freeBytes, totalBytes);
}

}  // namespace wordkit
