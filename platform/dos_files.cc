/*
 * Maps DOS file names onto a directory tree of the host and opens, tests and replaces files there
 * with DOS error codes. A typed name is first expanded against the current directory, then bound
 * component by component to a host path, and the open and replace calls work on the resulting
 * HostFile. Because a binding can grow stale, opening for reading and replacing read the entry's
 * status again. The constructor finds the current directory once; the later calls rely on the
 * components and host path it stored.
 */
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"

namespace wordkit {
namespace {

// "/a/b" gives "/a", while "/a" gives "/" and not an empty string, which would be no usable
// directory.
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Resolves links and dots in a path. If that fails, for instance because the path does not exist,
// the caller gets the path back unchanged and meets the error when it uses it.
std::string RealPathOr(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  // realpath allocated the buffer, so it is released once the text has been copied.
  std::free(real);
  return result;
}

// Splits at the separator and drops empty parts, so leading, trailing and doubled separators
// vanish: "/a//b/" gives a and b, and an empty text gives no parts.
std::vector<std::string> SplitOn(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    // After the last part this becomes size + 1, which ends the loop.
    start = end + 1;
  }
  return parts;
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
  // Checked apart from the access call below, because that call lets root pass whatever the mode
  // bits say.
  if ((info.st_mode & S_IWUSR) == 0) {
    hostError = EACCES;
    return false;
  }
  // AT_EACCESS tests with the effective user, the one that open will use too.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK, AT_EACCESS) != 0) {
    hostError = errno;
    return false;
  }
  return true;
}

// Whether a bound entry that is no device can be opened as a file: only an
// existing regular file can.
bool MayOpen(const FileStatus& status, FileError& error) {
  // Each refusal pairs the DOS error with a host errno. Directories and special files are reported
  // as access denied; only a missing entry is "file not found".
  switch (status.kind) {
    case FileStatus::Kind::kMissing:
      return Fail(error, kDosFileNotFound, ENOENT);
    case FileStatus::Kind::kDirectory:
      return Fail(error, kDosAccessDenied, EISDIR);
    case FileStatus::Kind::kSpecial:
      return Fail(error, kDosAccessDenied, EACCES);
    case FileStatus::Kind::kRegular:
      return true;
  }
  return true;
}

// Creates the temporary file of a replacement in `directory`: exclusively,
// under a hidden name of this process, never through a link.
int CreateTemporary(const std::string& directory, unsigned mode, std::string& path,
                    FileError& error) {
  // Counts on only while the name is taken, for example from .wordkit-4711-0.tmp to
  // .wordkit-4711-1.tmp. Other errors end the search at once, and so does the thousandth taken
  // name (n = 999).
  for (int n = 0;; ++n) {
    path = directory + (directory == "/" ? "" : "/") + ".wordkit-" + std::to_string(getpid()) +
           "-" + std::to_string(n) + ".tmp";
    // O_EXCL makes the call fail if the name exists in any form, even as a dangling link, so no
    // existing file is opened here by mistake.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    if (fd >= 0) return fd;
    if (errno != EEXIST || n >= 999) {
      HostFailure(error, errno);
      return -1;
    }
  }
}

}  // namespace

// Adds the slash only where it is needed, so the root "/" and "x" give "/x".
std::string DosFileSystem::JoinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Lists a directory with the DOS names of its entries. `extra` is a name that takes part even if
// it is not there yet, so a file still to be made gets a name alongside its neighbours. If the
// directory cannot be opened, `ok` is false and the list is empty.
std::vector<ListedName> DosFileSystem::ListHostDirectory(const std::string& directory, bool& ok,
                                                         std::string_view extra) {
  std::vector<ListedName> entries;
  DIR* dir = opendir(directory.c_str());
  ok = dir != nullptr;
  if (!ok) return entries;
  // With no extra name there is nothing to add, so it counts as seen from the start.
  bool extraSeen = extra.empty();
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name == extra) extraSeen = true;
    entries.push_back({std::string(name), false, {}, {}});
  }
  closedir(dir);
  if (!extraSeen) entries.push_back({std::string(extra), false, {}, {}});
  // readdir returns entries in no fixed order. Sorting first means that NameEntries gets the same
  // sequence for the same directory contents.
  std::sort(entries.begin(), entries.end(),
            [](const ListedName& a, const ListedName& b) { return a.hostName < b.hostName; });
  NameEntries(entries);
  return entries;
}

// Finds the host entry that a DOS component stands for: first under exactly the typed spelling,
// then by matching against the listing. An empty result means that there is none.
std::string DosFileSystem::FindHostName(const std::string& directory,
                                        const std::string& component) {
  std::string utf8 = Cp437TextToUtf8(component);
  // A slash, "." or ".." would lead out of the directory when joined to it, so such components
  // match nothing.
  if (utf8.empty() || utf8.find('/') != std::string::npos || utf8 == "." || utf8 == "..") return {};
  // The exact name needs no listing.
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as an existing name.
  if (lstat(JoinHost(directory, utf8).c_str(), &info) == 0) return utf8;
  bool ok = false;
  std::vector<ListedName> entries = ListHostDirectory(directory, ok);
  const ListedName* match = MatchComponent(entries, component);
  // Copies the name out, since `match` points into the local list.
  return match ? match->hostName : std::string();
}

// Gives the name under which a host entry is shown in a DOS path, or an empty string if it is not
// in the list. The last component takes its DOS name; a directory on the way may keep its longer
// host name.
std::string DosFileSystem::DosComponent(const std::vector<ListedName>& entries,
                                        const std::string& hostName, bool lastComponent) {
  auto entry = std::find_if(entries.begin(), entries.end(),
                            [&](const ListedName& e) { return e.hostName == hostName; });
  if (entry == entries.end()) return {};
  if (lastComponent || !entry->hasCp437) return entry->dosName;
  // A directory keeps its host name where that can be typed and, typed in
  // either case, leads back to it.
  std::string upper = UpperText(entry->cp437);
  // Expand strips dots from the end of a component, and Bind refuses a device name as a directory,
  // so neither kind of name could be typed back.
  bool typable = upper.back() != '.' && DeviceOf(upper) == DeviceKind::kNone;
  for (char c : upper)
    if (!IsFileNameChar(static_cast<unsigned char>(c)) || c == '\\' || c == ':') typable = false;
  // Compares addresses within the same list. Of two directories that differ only in case, such as
  // Docs and docs, both have the same upper-case text, so at most one can pass; the other is shown
  // under its DOS name.
  if (typable && MatchComponent(entries, upper) == &*entry &&
      MatchComponent(entries, LowerText(upper)) == &*entry)
    return upper;
  return entry->dosName;
}

// Fixes the root and works out the current directory as DOS components, host path and display
// text. A failure does not stop the construction: it is kept in `currentError_`, and
// `currentHost_` then stays empty.
DosFileSystem::DosFileSystem(const std::string& rootDirectory,
                             const std::string& currentDirectory) {
  // Links are resolved in the root and in a given current directory, so that the two can be
  // compared as text. The root loses its trailing slashes; "/" becomes an empty string.
  root_ = RealPathOr(rootDirectory.empty() ? "/" : rootDirectory);
  while (!root_.empty() && root_.back() == '/') root_.pop_back();

  std::string current;
  if (currentDirectory.empty()) {
    // With these arguments getcwd allocates the buffer itself, hence the free below.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
      currentError_ = errno;
    } else {
      current = cwd;
      std::free(cwd);
    }
  } else {
    current = RealPathOr(currentDirectory);
  }
  std::string relative;
  // The slash after the root has to match as well: with the root /srv/c, the directory /srv/cold
  // is not inside it. A current directory outside the root leaves `relative` empty, and so the
  // current directory is C:\.
  if (current.size() > root_.size() && current.compare(0, root_.size(), root_) == 0 &&
      current[root_.size()] == '/')
    relative = current.substr(root_.size());

  // Each directory of the path under the name it is shown with.
  std::string host = RootHost();
  for (const std::string& name : SplitOn(relative, '/')) {
    bool ok = false;
    std::vector<ListedName> entries = ListHostDirectory(host, ok);
    std::string dosName = ok ? DosComponent(entries, name, false) : "";
    if (dosName.empty()) {
      // A directory that cannot be listed, or a name that is not there:
      // the current directory cannot be named.
      currentError_ = ok ? ENOENT : errno;
      // Zero stands for no error, so a failure without an errno needs some other value to remain
      // visible.
      if (currentError_ == 0) currentError_ = EACCES;
      break;
    }
    // The DOS name goes into the components while the host path goes on with the host name; the
    // two can differ at each level.
    currentComponents_.push_back(UpperText(dosName));
    host = JoinHost(host, name);
  }
  // Set only when the whole path was found, so an empty value tells Bind and DosPath not to take
  // their shortcut.
  if (currentError_ == 0) currentHost_ = host;
  currentDirectory_ = "C:\\";
  // Joins the components, so DICTS and SUB give C:\DICTS\SUB. With none it stays C:\, the one form
  // that ends in a backslash.
  for (std::size_t i = 0; i < currentComponents_.size(); ++i) {
    if (i > 0) currentDirectory_ += '\\';
    currentDirectory_ += currentComponents_[i];
  }
}

std::string DosFileSystem::FullPath(std::string_view name) const { return UpperText(Expand(name)); }

// Works on the text alone, without looking at the disk, and keeps the typed case. With the current
// directory C:\DICTS, "..\dicts\B.dny" loses DICTS at "..", gains dicts and B.dny, and gives
// C:\dicts\B.dny.
std::string DosFileSystem::Expand(std::string_view name) const {
  std::string text(name);
  std::replace(text.begin(), text.end(), '/', '\\');
  char drive = 'C';
  std::string_view rest = text;
  const char letter = rest.empty() ? 0 : UpperText(rest.substr(0, 1))[0];
  if (rest.size() >= 2 && rest[1] == ':' && letter >= 'A' && letter <= 'Z') {
    drive = letter;
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  // Only drive C has a current directory here. Both "x" and "c:x" start from it, while "d:x"
  // starts at the root of D.
  if ((rest.empty() || rest[0] != '\\') && drive == 'C') parts = currentComponents_;
  // A bare drive or an empty name stands for a directory, so it ends in a backslash like a name
  // typed with one.
  bool trailingBackslash = rest.empty() || rest.back() == '\\';
  for (std::string& part : SplitOn(rest, '\\')) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to remove, so extra ".." parts have no effect.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // Drops dots at the end, so "a.dny." becomes a.dny. If the part is all dots, find_last_not_of
    // returns npos, adding 1 wraps to 0, and the whole part is erased.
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

// Turns a name into a host path with its status, or into a device. A missing last component is
// still a success, because the name may be meant for a new file; a missing directory on the way is
// an error.
bool DosFileSystem::Bind(std::string_view name, HostFile& file, FileError& error) const {
  file = HostFile{};
  // A NUL byte would cut the host path short.
  if (name.find('\0') != std::string_view::npos) return Fail(error, kDosPathNotFound, ENOENT);
  std::string full = Expand(name);
  if (full[0] != 'C') return Fail(error, kDosInvalidDrive, ENODEV);
  // Skips the three characters of "C:\", which Expand puts in front of each result.
  std::vector<std::string> parts = SplitOn(std::string_view(full).substr(3), '\\');
  bool trailingBackslash = full.size() > 3 && full.back() == '\\';

  int hostError = 0;
  std::string directory = RootHost();
  std::size_t i = 0;
  // A name under the current directory (its DOS names in any case) starts
  // where that directory was found, so a directory that appears beside one
  // of its components later cannot take the name over.
  if (!currentHost_.empty() && parts.size() > currentComponents_.size() &&
      std::equal(
          currentComponents_.begin(), currentComponents_.end(), parts.begin(),
          [](const std::string& a, const std::string& b) { return EqualIgnoringCase(a, b); })) {
    directory = currentHost_;
    i = currentComponents_.size();
  }
  // Takes all components but the last. Each must exist and be a directory, and links are followed,
  // so a link to a directory serves as one.
  for (; i + 1 < parts.size(); ++i) {
    // A device is no directory.
    if (DeviceOf(parts[i]) != DeviceKind::kNone) return Fail(error, kDosPathNotFound, ENOTDIR);
    std::string host = FindHostName(directory, parts[i]);
    if (host.empty()) return Fail(error, kDosPathNotFound, ENOENT);
    std::string path = JoinHost(directory, host);
    FileStatus status;
    if (!ReadStatus(path, true, status, hostError)) return Fail(error, kDosPathNotFound, hostError);
    if (status.kind != FileStatus::Kind::kDirectory) return Fail(error, kDosPathNotFound, ENOTDIR);
    directory = path;
  }
  file.directory = directory;
  // The name was the root itself. It has no last component to look up, so the path and the status
  // are those of the root directory.
  if (parts.empty()) {
    file.path = directory;
    file.directory = ParentOf(directory);
    if (!ReadStatus(directory, true, file.status, hostError))
      return Fail(error, kDosPathNotFound, hostError);
    return true;
  }
  const std::string& last = parts.back();
  // With a backslash at the end the name asks for a directory, so it is not taken for a device. A
  // device returns here with no host path, but only after the directories before it were found.
  if (!trailingBackslash) {
    file.device = DeviceOf(last);
    if (file.IsDevice()) return true;
  }
  std::string host = FindHostName(directory, last);
  if (host.empty()) {
    if (trailingBackslash) return Fail(error, kDosPathNotFound, ENOENT);
    // A new file is made under the name in lower case, as names are kept.
    file.path = JoinHost(directory, Cp437TextToUtf8(LowerText(last)));
    return true;
  }
  file.path = JoinHost(directory, host);
  if (!ReadStatus(file.path, true, file.status, hostError)) return HostFailure(error, hostError);
  // "a.dny\" does not name the file a.dny: the backslash demands a directory.
  if (trailingBackslash && file.status.kind != FileStatus::Kind::kDirectory)
    return Fail(error, kDosPathNotFound, ENOTDIR);
  return true;
}

// Tells whether a name, bound now, comes to the same device or the same host path. It compares
// paths, not file identity, so another hard link to the same file does not count.
bool DosFileSystem::LeadsTo(std::string_view name, const HostFile& file) const {
  HostFile other;
  FileError error;
  if (!Bind(name, other, error)) return false;
  return file.IsDevice() ? other.device == file.device
                         : !other.IsDevice() && other.path == file.path;
}

std::string DosFileSystem::DosPath(const HostFile& file) const {
  if (file.IsDevice()) return {};
  // Under the current directory, from its own name: the one names
  // relative to it are expanded with.
  std::string host = RootHost();
  std::string dosPath = "C:\\";
  // The slash is part of the comparison, so /c/dicts2 is not taken to be under /c/dicts. Starting
  // from the current directory also saves listing the directories above it.
  if (!currentHost_.empty() && currentHost_ != host &&
      file.path.compare(0, currentHost_.size() + 1, currentHost_ + "/") == 0) {
    host = currentHost_;
    dosPath = currentDirectory_;
  }
  std::vector<std::string> names =
      SplitOn(file.path.size() > host.size() ? file.path.substr(host.size()) : "", '/');
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool last = i + 1 == names.size();
    bool ok = false;
    // The last name is passed as the extra one, so a file that does not exist yet gets a DOS name
    // too.
    std::vector<ListedName> entries = ListHostDirectory(host, ok, last ? names[i] : "");
    std::string component = DosComponent(entries, names[i], last);
    // Reached when the directory cannot be listed or a directory on the way has gone: the host
    // name in capitals is the best that can be shown.
    if (component.empty()) component = UpperText(names[i]);
    if (dosPath.back() != '\\') dosPath += '\\';
    dosPath += UpperText(component);
    host = JoinHost(host, names[i]);
  }
  return dosPath;
}

// Gives the name the file has in a listing of its own directory, again passing the name as the
// extra one so that it need not exist yet.
std::string DosFileSystem::ListedNameOf(const HostFile& file) const {
  if (file.IsDevice()) return {};
  const std::string hostName = file.path.substr(file.path.rfind('/') + 1);
  bool ok = false;
  std::vector<ListedName> entries = ListHostDirectory(file.directory, ok, hostName);
  return UpperText(DosComponent(entries, hostName, true));
}

// Describes another entry in the same directory, taking the name as a host name without any DOS
// matching. Links are not followed, and a failure to read the status is not reported.
HostFile DosFileSystem::Beside(const HostFile& file, std::string_view hostName) const {
  HostFile beside;
  beside.directory = file.directory;
  beside.path = JoinHost(file.directory, hostName);
  int ignored = 0;
  ReadStatus(beside.path, false, beside.status, ignored);
  return beside;
}

// Opens the file and closes it again, to find out whether the access would work. Devices pass
// without being opened.
bool DosFileSystem::TestOpen(HostFile& file, OpenAccess access, FileError& error) const {
  if (file.IsDevice()) return true;
  if (!MayOpen(file.status, error)) return false;
  bool readWrite = access == OpenAccess::kReadWrite;
  if (readWrite && file.status.ReadOnly()) return Fail(error, kDosAccessDenied, EACCES);
  int fd = OpenRegularFile(file.path, readWrite ? O_RDWR : O_RDONLY, 0, true, error);
  if (fd < 0) return false;
  int hostError = 0;
  // Read from the open descriptor, so the status belongs to the file that was opened even if the
  // path has since been given to another one.
  ReadStatus(fd, file.status, hostError);
  // An interrupted close is not counted as a failure of the test.
  if (close(fd) != 0 && errno != EINTR) return HostFailure(error, errno);
  return true;
}

bool DosFileSystem::TestOpen(std::string_view name, OpenAccess access, HostFile& file,
                             FileError& error) const {
  return Bind(name, file, error) && TestOpen(file, access, error);
}

// Opens a bound file for reading. The console is refused; any other device is marked open without
// a descriptor, since no host file stands behind it.
bool DosFileSystem::OpenRead(const HostFile& file, InputFile& input, FileError& error) const {
  // Reset first, so that after a failure `input` does not look open.
  input = InputFile{};
  if (file.IsDevice()) {
    if (file.device == DeviceKind::kConsole) return Fail(error, kDosAccessDenied, EACCES);
    input.open_ = true;
    return true;
  }
  // The entry as it is now: what the binding found may have gone.
  FileStatus status;
  int hostError = 0;
  if (!ReadStatus(file.path, true, status, hostError)) return HostFailure(error, hostError);
  if (!MayOpen(status, error)) return false;
  int fd = OpenRegularFile(file.path, O_RDONLY, 0, true, error);
  if (fd < 0) return false;
  // From here on the descriptor belongs to `input`.
  input.fd_ = fd;
  input.open_ = true;
  return true;
}

bool DosFileSystem::OpenRead(std::string_view name, InputFile& input, FileError& error) const {
  HostFile file;
  return Bind(name, file, error) && OpenRead(file, input, error);
}

// Prepares a new version of a file: it is written to a temporary file in the target's directory,
// while the target itself is left alone here. The checks come first, so a refusal for the kind of
// entry or its permissions leaves nothing on disk.
bool DosFileSystem::Replace(const HostFile& file, ReplacementFile& replacement, FileError& error,
                            const ReplaceOptions& options) const {
  // Gives up whatever an earlier call left in `replacement`, so a failure below leaves no old
  // state behind.
  replacement.Discard();
  if (file.IsDevice()) {
    if (file.device != DeviceKind::kNul) return Fail(error, kDosAccessDenied, EACCES);
    // The null device, written directly.
    replacement.device_ = true;
    replacement.out_.open_ = true;
    return true;
  }
  // The entry as it is now; without links followed, a link is only a name.
  FileStatus status;
  int hostError = 0;
  if (!ReadStatus(file.path, options.throughLinks, status, hostError))
    return HostFailure(error, hostError);
  struct stat link;
  // Needed only when links are not followed: then the link itself is what gets replaced, and it
  // must be told apart from other special files.
  bool isLink =
      !options.throughLinks && lstat(file.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  switch (status.kind) {
    case FileStatus::Kind::kDirectory:
      return Fail(error, kDosAccessDenied, EISDIR);
    case FileStatus::Kind::kSpecial:
      if (!isLink) return Fail(error, kDosAccessDenied, EACCES);
      break;
    case FileStatus::Kind::kRegular:
      if (status.ReadOnly()) return Fail(error, kDosAccessDenied, EACCES);
      break;
    case FileStatus::Kind::kMissing:
      break;
  }
  const bool exists = status.kind == FileStatus::Kind::kRegular;
  // For an existing file reached through a link, the target is the real file, so the link remains
  // in place and the temporary is made in the real file's directory.
  std::string target = exists && options.throughLinks ? RealPathOr(file.path) : file.path;
  std::string directory = ParentOf(target);
  if (!DirectoryWritable(directory, hostError)) return Fail(error, kDosAccessDenied, hostError);

  // Picks whose permissions the new version takes: those of the file named in the options,
  // otherwise those of the file being replaced, otherwise none. A source that is not a regular
  // file is dropped below.
  const FileStatus* like = options.permissionsOf ? &options.permissionsOf->status
                           : exists              ? &status
                                                 : nullptr;
  if (like && like->kind != FileStatus::Kind::kRegular) like = nullptr;
  std::string temporary;
  // With permissions to copy, the file starts as 0600, so others cannot read it before the right
  // mode is set. A new file gets 0666 less the umask.
  int fd = CreateTemporary(directory, like ? 0600 : 0666, temporary, error);
  if (fd < 0) return false;
  // Records the path before any data is written. Without a free slot the file is closed and
  // deleted again, as it would otherwise be left unrecorded.
  int slot = RegisterTemporary(temporary);
  if (slot < 0) {
    close(fd);
    unlink(temporary.c_str());
    return Fail(error, kDosTooManyOpenFiles, EMFILE);
  }
  if (like) {
    // The permissions always; the owner only where the host allows it.
    if (fchown(fd, like->owner, like->group) != 0) {
      // Not allowed (only root gives a file away): the new version stays
      // this user's, with the same permissions.
    }
    // Comes after the change of owner, because chown can clear the set-user and set-group bits of
    // the mode.
    if (fchmod(fd, like->mode) != 0) {
      // Saved at once, because close and unlink may overwrite errno.
      hostError = errno;
      close(fd);
      unlink(temporary.c_str());
      UnregisterTemporary(slot);
      return HostFailure(error, hostError);
    }
  }
  // The hand-over comes last: up to this point each failure path closes the descriptor and removes
  // the temporary file itself.
  replacement.out_.fd_ = fd;
  replacement.out_.open_ = true;
  replacement.temporaryPath_ = temporary;
  replacement.targetPath_ = target;
  replacement.directory_ = directory;
  replacement.slot_ = slot;
  return true;
}

bool DosFileSystem::Replace(std::string_view name, ReplacementFile& replacement,
                            FileError& error) const {
  HostFile file;
  return Bind(name, file, error) && Replace(file, replacement, error);
}

// Two existing entries are compared by their status, so different paths can still be the same
// file. If either is missing there is nothing to compare but the path. Devices are never the same
// file, not even nul and nul.
bool DosFileSystem::SameFile(const HostFile& first, const HostFile& second) {
  if (first.IsDevice() || second.IsDevice()) return false;
  if (first.status.kind != FileStatus::Kind::kMissing &&
      second.status.kind != FileStatus::Kind::kMissing)
    return first.status.SameFile(second.status);
  return !first.path.empty() && first.path == second.path;
}

bool DosFileSystem::SpaceOf(const std::string& hostPath, long long& freeBytes,
                            long long& totalBytes) const {
  struct statvfs info;
  if (statvfs(hostPath.c_str(), &info) != 0) return false;
  // Counts the blocks open to ordinary users, in fragment-size units: 1000 blocks of 4096 bytes
  // are 4,096,000. Both factors are widened first, so the product is not computed in a narrower
  // type.
  freeBytes = static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
  totalBytes = static_cast<long long>(info.f_blocks) * static_cast<long long>(info.f_frsize);
  return true;
}

// Drive 0 is the current drive and 3 is C, both of which lie under the root. Any other drive, or a
// failed query, gives -1.
long long DosFileSystem::FreeBytes(int drive) const {
  long long freeBytes = -1, totalBytes = -1;
  if ((drive == 0 || drive == 3) && SpaceOf(RootHost(), freeBytes, totalBytes)) return freeBytes;
  return -1;
}

long long DosFileSystem::TotalBytes(int drive) const {
  long long freeBytes = -1, totalBytes = -1;
  if ((drive == 0 || drive == 3) && SpaceOf(RootHost(), freeBytes, totalBytes)) return totalBytes;
  return -1;
}

// Reports the space on the file system that holds the named entry. Both values are -1 if the name
// cannot be bound or is a device.
bool DosFileSystem::DiskSpace(std::string_view name, long long& freeBytes,
                              long long& totalBytes) const {
  freeBytes = totalBytes = -1;
  HostFile file;
  FileError error;
  if (!Bind(name, file, error) || file.IsDevice()) return false;
  // A file may not exist yet and so cannot be asked about; the directory that holds it does exist
  // after a successful bind.
  const std::string& path =
      file.status.kind == FileStatus::Kind::kDirectory ? file.path : file.directory;
  return SpaceOf(path, freeBytes, totalBytes);
}

}  // namespace wordkit
