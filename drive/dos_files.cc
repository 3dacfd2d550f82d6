#include "drive/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

// Whether a host entry of that name is there, links not followed.
bool EntryExists(const DirectoryHandle& directory, const std::string& name) {
  struct stat info;
  return fstatat(directory.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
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

}  // namespace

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

FileResult<HostFile> DosFileSystem::FileOf(TestedName tested) {
  if (!tested.result) return tested.result.Error();
  return std::move(tested.file);
}

FileResult<HostFile> DosFileSystem::Bind(std::string_view name) const {
  return FileOf(BindAsFarAsFound(name));
}

TestedName DosFileSystem::TestName(std::string_view name, OpenAccess access) const {
  TestedName bound = BindAsFarAsFound(name);
  if (!bound.result) return bound;
  return wordkit::TestOpen(std::move(bound.file), access);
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
