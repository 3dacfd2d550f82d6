#include "drive/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "base/cp437.h"

namespace wordkit {
namespace {

// The most symbolic links followed for one name, as the host allows.
constexpr int kMaxLinks = 40;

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

bool IsLinkAt(int directory, const std::string& name) {
  struct stat info;
  return fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Whether a host entry of that name is there, links not followed.
bool EntryExists(const DirectoryHandle& directory, const std::string& name) {
  struct stat info;
  return fstatat(directory.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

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

// Where a chain of symbolic links ends: the directory that holds the last
// target and the target's name there.
struct LinkTarget {
  HeldDirectory directory;
  std::string name;
};

// Where the chain starting at `name` in `directory` ends; nothing when it
// leads nowhere (a missing target, a loop, a directory on the way that
// cannot be opened).
std::optional<LinkTarget> FollowLinks(HeldDirectory directory, std::string name) {
  for (int hops = 0; hops < kMaxLinks && IsLinkAt(directory->Fd(), name); ++hops) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(directory->Fd(), name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    HeldDirectory base = directory;
    if (target[0] == '/') base = OpenDirectoryAt(-1, "/").ValueOr(nullptr);
    std::vector<std::string> parts = SplitOn(target, '/');
    const bool toDirectory = target.back() == '/' || parts.empty();
    const std::size_t walk = toDirectory ? parts.size() : parts.size() - 1;
    for (std::size_t i = 0; base && i < walk; ++i)
      base = OpenDirectoryAt(base->Fd(), parts[i]).ValueOr(nullptr);
    if (!base) return std::nullopt;
    directory = base;
    name = toDirectory ? "." : parts.back();
    if (name == "..") {
      directory = OpenDirectoryAt(directory->Fd(), "..").ValueOr(nullptr);
      if (!directory) return std::nullopt;
      name = ".";
    }
  }
  if (IsLinkAt(directory->Fd(), name)) return std::nullopt;
  struct stat info;
  if (fstatat(directory->Fd(), name.c_str(), &info, 0) != 0) return std::nullopt;
  return LinkTarget{std::move(directory), std::move(name)};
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

// --- DirectoryLock ---

namespace {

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

// --- DosFileSystem ---

std::optional<std::vector<ListedName>> DosFileSystem::ListDirectory(
    const DirectoryHandle& directory) {
  const int fd = openat(directory.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int hostError = errno;
    close(fd);
    // No memory for the listing's buffer is no directory that cannot be
    // read.
    if (hostError == ENOMEM) throw std::bad_alloc();
    return std::nullopt;
  }
  // The names alone are sorted, side by side in one buffer, before they
  // become entries: a directory may hold a hundred thousand.
  std::string buffer;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    const std::size_t length = std::strlen(name);
    spans.emplace_back(buffer.size(), length);
    buffer.append(name, length);
  }
  closedir(dir);
  std::vector<std::string_view> names;
  names.reserve(spans.size());
  for (const auto& [at, length] : spans) names.emplace_back(buffer.data() + at, length);
  std::sort(names.begin(), names.end());
  std::vector<ListedName> entries;
  entries.reserve(names.size());
  for (std::string_view name : names) entries.push_back({std::string(name), {}, {}});
  return NameEntries(std::move(entries));
}

std::optional<std::vector<std::string>> DosFileSystem::ReadNamesLike(
    const DirectoryHandle& directory, const std::vector<std::string>& samples,
    const std::vector<std::string>& extra) {
  std::vector<std::string> extensions;
  for (const std::string& sample : samples) extensions.push_back(AliasGroupOf(sample).extension);
  const auto wanted = [&extensions](std::string_view name) {
    const std::string extension = AliasGroupOf(name).extension;
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
  };
  const int fd = openat(directory.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int hostError = errno;
    close(fd);
    // No memory for the listing's buffer is no directory that cannot be
    // read.
    if (hostError == ENOMEM) throw std::bad_alloc();
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (wanted(name)) names.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : extra)
    if (wanted(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

DosFileSystem::NameGroup::NameGroup(std::vector<std::string> hostNames)
    : hostNames_(std::move(hostNames)) {}

std::string DosFileSystem::NameGroup::Match(std::string_view component) {
  if (component.find('~') == std::string_view::npos)
    return MatchWithoutAliases(hostNames_, component);
  const ListedName* match = MatchComponent(Entries(), component);
  return match ? match->hostName : std::string();
}

const std::vector<ListedName>& DosFileSystem::NameGroup::Entries() {
  if (!entries_) {
    std::vector<ListedName> entries;
    entries.reserve(hostNames_.size());
    for (const std::string& name : hostNames_) entries.push_back({name, {}, {}});
    entries_ = NameEntries(std::move(entries));
  }
  return *entries_;
}

std::string DosFileSystem::DosComponent(const std::vector<ListedName>& entries,
                                        const std::string& hostName, bool lastComponent) {
  auto entry = std::find_if(entries.begin(), entries.end(),
                            [&](const ListedName& e) { return e.hostName == hostName; });
  if (entry == entries.end()) return {};
  if (lastComponent || !entry->cp437) return entry->dosName;
  // A directory keeps its host name where that can be typed and, typed in
  // either case, leads back to it.
  std::string upper = UpperCase(*entry->cp437);
  bool typable = upper.back() != '.' && DeviceOf(upper) == DeviceKind::kNone;
  for (char c : upper)
    if (!IsFileNameChar(static_cast<unsigned char>(c)) || c == '\\' || c == ':') typable = false;
  if (typable && MatchComponent(entries, upper) == &*entry &&
      MatchComponent(entries, LowerCase(upper)) == &*entry)
    return upper;
  return entry->dosName;
}

DosFileSystem::DosFileSystem(const std::string& rootDirectory,
                             const std::string& currentDirectory) {
  if (FileResult<HeldDirectory> root =
          OpenDirectoryAt(-1, rootDirectory.empty() ? "/" : rootDirectory)) {
    root_ = *std::move(root);
  } else {
    current_.error = root.Error().hostError;
    root_ = OpenDirectoryAt(-1, "/").ValueOr(nullptr);
  }
  // Only held here: where it is and what it is called is found at its
  // first use, so that a program that only shows its help reads nothing.
  current_.given = currentDirectory;
  if (FileResult<HeldDirectory> current =
          OpenDirectoryAt(-1, currentDirectory.empty() ? "." : currentDirectory)) {
    current_.directory = *std::move(current);
  } else if (current_.error == 0) {
    current_.error = current.Error().hostError;
  }
}

namespace {

// A directory's host name as it is shown where it can be told without
// reading the directory that holds it: a short name in one case whose
// form in the other case is not there. Its listing would show it so, and
// the name typed in either case would lead back to it. Empty otherwise.
std::string ProbedComponent(const DirectoryHandle& parent, const std::string& hostName) {
  const std::optional<std::string> cp437 = Utf8TextToCp437(hostName);
  if (!cp437) return {};
  std::string upper = UpperCase(*cp437);
  const std::string lower = LowerCase(*cp437);
  if (!IsValidShortName(upper) || (*cp437 != upper && *cp437 != lower)) return {};
  const std::string other = *cp437 == lower ? upper : lower;
  if (other != *cp437 && EntryExists(parent, Cp437TextToUtf8(other))) return {};
  return upper;
}

// The kernel's own name for the working directory. The C library's getcwd
// reads every directory above it where the path is longer than the kernel
// gives; the caller walks up itself then.
FileResult<std::string> KernelWorkingDirectory() {
  char buffer[PATH_MAX];
  const long length = syscall(SYS_getcwd, buffer, sizeof buffer);
  if (length < 0) return HostFailure(errno);
  // One outside the process's root is named from no root at all.
  if (buffer[0] != '/') return HostFailure(ENOENT);
  return std::string(buffer);
}

FileResult<std::string> RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return HostFailure(errno);
  std::string text(resolved);
  std::free(resolved);
  return text;
}

}  // namespace

const DosFileSystem::Current& DosFileSystem::Located() const {
  Current& current = current_;
  if (current.located) return current;
  current.located = true;
  const auto fail = [&current](int hostError, bool above) -> const Current& {
    current.error = hostError;
    current.errorAbove = above;
    current.directory.reset();
    current.hostNames.clear();
    current.components.clear();
    return current;
  };
  if (current.error != 0 || !current.directory) return fail(current.error, false);
  struct stat info;
  if (fstat(current.directory->Fd(), &info) != 0) return fail(errno, false);
  // A removed directory has no name.
  if (info.st_nlink == 0) return fail(ENOENT, false);
  // The host's name for it, where the kernel can give one (no directory is
  // read for that), checked by walking down to it.
  const FileResult<std::string> path =
      current.given.empty() ? KernelWorkingDirectory() : RealPath(current.given);
  if (!path && path.Error().hostError == ENOMEM) return fail(ENOMEM, false);
  if (path) {
    if (std::optional<std::vector<std::string>> names = NamesUnderRoot(*path)) {
      current.hostNames = *std::move(names);
      if (current.hostNames.empty()) current.directory = root_;
      return current;
    }
  }
  // A path too long for the kernel to give, or none that leads here:
  // found by walking up, reading each directory above once.
  FileResult<Walk> walk = WalkUp(current.directory);
  if (!walk) {
    // A directory gone on the way is the working directory's own loss; a
    // lack of memory or descriptors is the process's, named as such.
    const int hostError = walk.Error().hostError;
    return fail(hostError, hostError != ENOENT && hostError != ENOMEM && hostError != EMFILE &&
                               hostError != ENFILE);
  }
  // Past the root without meeting C:'s (a working directory outside the
  // process's root): nothing leads to it by name.
  if (walk->outside) return fail(ENOENT, false);
  current.hostNames = std::move(walk->hostNames);
  current.components = std::move(walk->components);
  current.named = true;
  current.text = DosPathOf(current.components);
  return current;
}

const DosFileSystem::Current& DosFileSystem::Named() const {
  Current& current = current_;
  Located();
  if (current.named) return current;
  current.named = true;
  // Each directory of the path under the name it is shown with, from its
  // parent reached by host names from the root.
  HeldDirectory at = root_;
  for (const std::string& hostName : current.hostNames) {
    std::string component = at ? ProbedComponent(*at, hostName) : std::string();
    if (component.empty() && at) {
      if (const std::optional<std::vector<std::string>> names = ReadNamesLike(*at, {hostName})) {
        NameGroup group(NamesOfGroup(*names, AliasGroupOf(hostName)));
        component = DosComponent(group.Entries(), hostName, false);
      }
    }
    // A parent that cannot be read shows it as its host name.
    if (component.empty()) component = Utf8TextToCp437(hostName).value_or(hostName);
    current.components.push_back(UpperCase(component));
    if (at) at = OpenDirectoryAt(at->Fd(), hostName).ValueOr(nullptr);
  }
  current.text = DosPathOf(current.components);
  return current;
}

std::string DosFileSystem::DosPathOf(const std::vector<std::string>& components) {
  std::string path = "C:\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path += '\\';
    path += components[i];
  }
  return path;
}

std::optional<std::vector<std::string>> DosFileSystem::NamesUnderRoot(
    const std::string& hostPath) const {
  HeldDirectory at = OpenDirectoryAt(-1, "/").ValueOr(nullptr);
  if (!at) return std::nullopt;
  bool underRoot = at->SameDirectory(*root_);
  std::vector<std::string> names;
  for (const std::string& name : SplitOn(hostPath, '/')) {
    at = OpenDirectoryAt(at->Fd(), name).ValueOr(nullptr);
    if (!at) return std::nullopt;
    if (underRoot)
      names.push_back(name);
    else
      underRoot = at->SameDirectory(*root_);
  }
  if (!at->SameDirectory(*current_.directory)) return std::nullopt;
  // One outside the root is taken as the root.
  if (!underRoot) names.clear();
  return names;
}

FileResult<DosFileSystem::Walk> DosFileSystem::WalkUp(const HeldDirectory& from) const {
  Walk walk;
  HeldDirectory at = from;
  while (!IsRoot(*at)) {
    FileResult<ParentEntry> up = ParentOf(*at);
    if (!up) return up.Error();
    if (up->top) {
      walk.outside = true;
      walk.hostNames.clear();
      walk.components.clear();
      return walk;
    }
    std::sort(up->names.begin(), up->names.end());
    NameGroup group(NamesOfGroup(up->names, AliasGroupOf(up->name)));
    std::string component = DosComponent(group.Entries(), up->name, false);
    if (component.empty()) component = up->name;
    walk.components.insert(walk.components.begin(), UpperCase(component));
    walk.hostNames.insert(walk.hostNames.begin(), std::move(up->name));
    at = std::move(up->parent);
  }
  return walk;
}

std::string DosFileSystem::FullPath(std::string_view name) const { return UpperCase(Expand(name)); }

std::string DosFileSystem::Expand(std::string_view name) const {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  char drive = 'C';
  std::string_view rest = text;
  const char letter = rest.empty() ? 0 : UpperCase(rest.substr(0, 1))[0];
  if (rest.size() >= 2 && rest[1] == ':' && letter >= 'A' && letter <= 'Z') {
    drive = letter;
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  if ((rest.empty() || rest[0] != '\\') && drive == 'C') parts = Named().components;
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

DosFileSystem::Found DosFileSystem::FindComponent(const DirectoryHandle& directory,
                                                  const std::string& component,
                                                  bool lastComponent) {
  // The usual names need no listing: one typed in lower case that is
  // there as it stands, or one in capitals whose lower-case form is a
  // short name there and the form typed is not. Either is what a listing
  // would find, and leads back to it as typed.
  const std::string typed = Cp437TextToUtf8(component);
  const std::string lower = Cp437TextToUtf8(LowerCase(component));
  const bool typedThere = EntryExists(directory, typed);
  if (typedThere && typed == lower) return {typed, UpperCase(component)};
  if (!typedThere && IsValidShortName(UpperCase(component)) && EntryExists(directory, lower))
    return {lower, UpperCase(component)};
  const std::optional<std::vector<std::string>> names = ReadNamesLike(directory, {typed});
  if (!names) {
    // A directory that cannot be read: the name as typed or in lower case.
    for (const std::string& candidate : {typed, lower})
      if (EntryExists(directory, candidate)) return {candidate, UpperCase(component)};
    return {};
  }
  NameGroup group(NamesOfGroup(*names, AliasGroupOf(typed)));
  const std::string host = group.Match(component);
  if (host.empty()) return {};
  // Shown as typed where that, in lower case, leads back to it, else under
  // the name it is listed under.
  if (group.Match(LowerCase(component)) == host) return {host, UpperCase(component)};
  const std::string listed = DosComponent(group.Entries(), host, lastComponent);
  return {host, UpperCase(listed.empty() ? component : listed)};
}

TestedName DosFileSystem::BindAsFarAsFound(std::string_view name) const {
  TestedName bound;
  HostFile& file = bound.file;
  // What is bound so far stays, with why it went no further.
  const auto failed = [&bound](const FileError& error) {
    bound.result = error;
    return std::move(bound);
  };
  std::string full = Expand(name);
  file.dosPath = UpperCase(full);
  // A NUL byte would cut the host name short.
  if (name.find('\0') != std::string_view::npos) return failed({kDosPathNotFound, ENOENT});
  if (full[0] != 'C') return failed({kDosInvalidDrive, ENODEV});
  std::vector<std::string> parts = SplitOn(std::string_view(full).substr(3), '\\');
  const bool trailingBackslash = full.size() > 3 && full.back() == '\\';

  HeldDirectory directory = root_;
  std::string shown = "C:\\";
  std::size_t i = 0;
  // A name under the current directory (its DOS names in any case) starts
  // where that directory is held, so a directory that appears beside one
  // of its components later, or takes its name, cannot take the name over.
  const Current& current = Named();
  if (current.directory && parts.size() > current.components.size() &&
      std::equal(
          current.components.begin(), current.components.end(), parts.begin(),
          [](const std::string& a, const std::string& b) { return EqualIgnoringCase(a, b); })) {
    directory = current.directory;
    shown = current.text;
    if (shown.back() != '\\') shown += '\\';
    i = current.components.size();
  }
  // Every component a directory, but the last of a name for a file.
  const std::size_t directories = trailingBackslash ? parts.size() : parts.size() - 1;
  for (; i < directories && !parts.empty(); ++i) {
    // A device is no directory.
    if (DeviceOf(parts[i]) != DeviceKind::kNone) return failed({kDosPathNotFound, ENOTDIR});
    const Found found = FindComponent(*directory, parts[i], false);
    if (found.host.empty()) return failed({kDosPathNotFound, ENOENT});
    FileResult<HeldDirectory> next = OpenDirectoryAt(directory->Fd(), found.host);
    if (!next) return failed({kDosPathNotFound, next.Error().hostError});
    shown += found.shown + "\\";
    directory = *std::move(next);
  }
  if (parts.empty() || trailingBackslash) {
    // The name of a directory: it is its own held directory.
    file.directory = directory;
    file.name = ".";
    file.dosPath = shown;
    file.dosDirectory = shown;
    const FileResult<FileStatus> status = ReadStatus(directory->Fd());
    if (!status) return failed(status.Error());
    file.status = *status;
    return bound;
  }
  const std::string& last = parts.back();
  file.device = DeviceOf(last);
  if (file.IsDevice()) return bound;

  const Found found = FindComponent(*directory, last, true);
  const std::string& host = found.host;
  file.directory = directory;
  file.dosDirectory = shown;
  if (host.empty()) {
    // A new file is made under the name in lower case, as names are kept.
    file.name = Cp437TextToUtf8(LowerCase(last));
    file.dosPath = shown + UpperCase(last);
    return bound;
  }
  file.dosPath = shown + found.shown;
  file.name = host;
  if (IsLinkAt(directory->Fd(), host)) {
    // A link is followed once, here: what is done later is done to its
    // target, in the target's directory, and the link stays a link.
    if (std::optional<LinkTarget> target = FollowLinks(directory, host)) {
      file.throughLink = true;
      file.directory = std::move(target->directory);
      file.name = std::move(target->name);
      file.dosDirectory =
          file.directory->SameDirectory(*directory) ? shown : DosPathOfDirectory(file.directory);
      if (file.name == ".") file.dosDirectory.clear();
    }
  }
  const FileResult<FileStatus> status = ReadStatusAt(file.directory->Fd(), file.name, true);
  if (!status) return failed(status.Error());
  file.status = *status;
  return bound;
}

std::string DosFileSystem::DosPathOfDirectory(const HeldDirectory& directory) const {
  const FileResult<Walk> walk = WalkUp(directory);
  if (!walk || walk->outside) return {};
  std::string path = DosPathOf(walk->components);
  return path.back() == '\\' ? path : path + '\\';
}

bool DosFileSystem::LeadsTo(std::string_view name, const HostFile& file) const {
  const FileResult<HostFile> other = Bind(name);
  if (!other) return false;
  if (file.IsDevice() || other->IsDevice()) return other->device == file.device;
  return SameEntry(*other, file);
}

std::vector<std::string> DosFileSystem::ListedNames(
    const HostFile& file, const std::vector<std::string>& hostNames) const {
  std::vector<std::string> names;
  std::optional<std::vector<std::string>> listed;
  if (file.directory) listed = ReadNamesLike(*file.directory, hostNames, hostNames);
  for (const std::string& hostName : hostNames) {
    std::string name;
    if (listed) {
      NameGroup group(NamesOfGroup(*listed, AliasGroupOf(hostName)));
      name = DosComponent(group.Entries(), hostName, true);
    }
    if (name.empty()) name = Utf8TextToCp437(hostName).value_or(hostName);
    names.push_back(UpperCase(name));
  }
  return names;
}

HostFile DosFileSystem::Beside(const HostFile& file, std::string_view hostName) {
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

TestedName DosFileSystem::TestBoundFile(HostFile file, OpenAccess access) const {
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

FileResult<HostFile> DosFileSystem::FileOf(TestedName tested) {
  if (!tested.result) return tested.result.Error();
  return std::move(tested.file);
}

FileResult<HostFile> DosFileSystem::Bind(std::string_view name) const {
  return FileOf(BindAsFarAsFound(name));
}

FileResult<HostFile> DosFileSystem::TestOpen(HostFile file, OpenAccess access) const {
  return FileOf(TestBoundFile(std::move(file), access));
}

FileResult<HostFile> DosFileSystem::TestOpen(std::string_view name, OpenAccess access) const {
  return FileOf(TestName(name, access));
}

TestedName DosFileSystem::TestName(std::string_view name, OpenAccess access) const {
  TestedName bound = BindAsFarAsFound(name);
  if (!bound.result) return bound;
  return TestBoundFile(std::move(bound.file), access);
}

FileResult<InputFile> DosFileSystem::OpenRead(const HostFile& file) const {
  if (file.IsDevice()) {
    if (file.device == DeviceKind::kConsole) return FileError{kDosAccessDenied, EACCES};
    return InputFile(-1);
  }
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  const FileResult<int> opened = OpenRegularFileAt(file.directory->Fd(), file.name, O_RDONLY, true);
  if (!opened) return opened.Error();
  return InputFile(*opened);
}

FileResult<InputFile> DosFileSystem::OpenRead(std::string_view name) const {
  const FileResult<HostFile> file = Bind(name);
  if (!file) return file.Error();
  return OpenRead(*file);
}

FileResult<> DosFileSystem::CanReplace(const HostFile& file) {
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

FileResult<ReplacementFile> DosFileSystem::Replace(const HostFile& file,
                                                   const ReplaceOptions& options) const {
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

FileResult<ReplacementFile> DosFileSystem::Replace(std::string_view name) const {
  const FileResult<HostFile> file = Bind(name);
  if (!file) return file.Error();
  return Replace(*file);
}

FileResult<FileStatus> DosFileSystem::StatusAtName(const HostFile& file) {
  if (file.IsDevice()) return FileStatus{};
  if (!file.directory) return FileError{kDosPathNotFound, ENOENT};
  return ReadStatusAt(file.directory->Fd(), file.name, false);
}

FileResult<> DosFileSystem::MayReplace(const HostFile& file, const FileStatus& entry) {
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

DirectoryLock DosFileSystem::Lock(const HostFile& file) {
  if (file.IsDevice() || !file.directory) return DirectoryLock();
  return DirectoryLock(file.directory, file.name == "." ? std::string() : file.name);
}

FileSnapshot DosFileSystem::Snapshot(const HostFile& file) {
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

bool DosFileSystem::DirectoryRemoved(const HostFile& file) {
  if (file.IsDevice() || !file.directory) return false;
  struct stat info;
  return fstat(file.directory->Fd(), &info) == 0 && info.st_nlink == 0;
}

bool DosFileSystem::SameEntry(const HostFile& first, const HostFile& second) {
  if (first.IsDevice() || second.IsDevice()) return false;
  return first.directory && second.directory && first.directory->SameDirectory(*second.directory) &&
         first.name == second.name;
}

bool DosFileSystem::SameFile(const HostFile& first, const HostFile& second) {
  if (first.IsDevice() || second.IsDevice()) return false;
  if (first.status.kind != FileStatus::Kind::kMissing &&
      second.status.kind != FileStatus::Kind::kMissing)
    return first.status.SameFile(second.status);
  return SameEntry(first, second);
}

namespace {

std::optional<Space> SpaceOf(int fd) {
  struct statvfs info;
  if (fstatvfs(fd, &info) != 0) return std::nullopt;
  return Space{static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize),
               static_cast<long long>(info.f_blocks) * static_cast<long long>(info.f_frsize)};
}

}  // namespace

std::optional<Space> DosFileSystem::DriveSpace(int drive) const {
  if (drive != 0 && drive != 3) return std::nullopt;
  return SpaceOf(root_->Fd());
}

std::optional<Space> DosFileSystem::DiskSpace(std::string_view name) const {
  const FileResult<HostFile> file = Bind(name);
  if (!file || file->IsDevice()) return std::nullopt;
  HeldDirectory directory = file->directory;
  if (file->status.kind == FileStatus::Kind::kDirectory && file->name != ".")
    directory = OpenDirectoryAt(directory->Fd(), file->name).ValueOr(nullptr);
  if (!directory) return std::nullopt;
  return SpaceOf(directory->Fd());
}

}  // namespace wordkit
