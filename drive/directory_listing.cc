// DosFileSystem's listings of held directories: each host name under the
// name it is listed under, from one pass over the directory; the names
// that files of a directory are listed under; and the directory search
// that shows them.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "base/ascii_case.h"
#include "base/cp437.h"
#include "drive/directory_search.h"
#include "drive/dos_files.h"

namespace wordkit {

namespace {

// Hands each host name of the held directory but "." and ".." to `take`,
// in the order the host reads them; false when the directory cannot be
// read.
template <typename Take>
bool ReadHostNames(const DirectoryHandle& directory, Take take) {
  const int fd = openat(directory.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int hostError = errno;
    close(fd);
    // No memory for the listing's buffer is no directory that cannot be
    // read.
    if (hostError == ENOMEM) throw std::bad_alloc();
    return false;
  }
  while (const dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    take(name);
  }
  closedir(dir);
  return true;
}

}  // namespace

std::optional<std::vector<ListedName>> DosFileSystem::ListDirectory(
    const DirectoryHandle& directory) {
  // The names alone are sorted, side by side in one buffer, before they
  // become entries: a directory may hold a hundred thousand.
  std::string buffer;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  const bool read = ReadHostNames(directory, [&](const char* name) {
    const std::size_t length = std::strlen(name);
    spans.emplace_back(buffer.size(), length);
    buffer.append(name, length);
  });
  if (!read) return std::nullopt;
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
  std::vector<std::string> names;
  const bool read = ReadHostNames(directory, [&](const char* name) {
    if (wanted(name)) names.emplace_back(name);
  });
  if (!read) return std::nullopt;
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

DirectorySearch DosFileSystem::StartSearch(std::string_view pattern,
                                           std::uint8_t attributes) const {
  // The directory is expanded and the mask taken as it stands: expanded
  // with the directory, a mask of dots alone would be dropped, and the
  // search would look in the directory above for that directory's name.
  const std::size_t cut = pattern.find_last_of("\\/");
  std::size_t maskStart = cut == std::string_view::npos ? 0 : cut + 1;
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') maskStart = 2;
  const std::string directoryPart = FullPath(pattern.substr(0, maskStart));
  const std::string mask = UpperCase(pattern.substr(maskStart));
  const FileResult<HostFile> directory = Bind(directoryPart);
  if (!directory || directory->status.kind != FileStatus::Kind::kDirectory)
    return DirectorySearch({});
  std::vector<DirEntry> entries;
  bool wildcards = mask.find_first_of("*?") != std::string::npos;
  if (mask.empty()) {
    // Nothing to match.
  } else if (!wildcards && DeviceOf(mask) != DeviceKind::kNone) {
    // Listed under the device's own name: the mask's final name (after a
    // colon, as in every name of a device) without its extension.
    const std::string name = mask.substr(mask.find_last_of(':') + 1);
    DirEntry device;
    device.name = name.substr(0, name.find('.'));
    device.attributes = kAttrDevice;
    entries.push_back(device);
  } else {
    const SearchMask searchMask(mask);
    auto consider = [&](DirEntry e) {
      if (AttributesAdmitted(e.attributes, attributes) && searchMask.Matches(e.name))
        entries.push_back(std::move(e));
    };
    const DirectoryHandle& held = *directory->directory;
    if (!IsRoot(held)) {
      if (const FileResult<FileStatus> status = ReadStatus(held.Fd()))
        consider(EntryOf(".", false, *status));
      if (const FileResult<FileStatus> status = ReadStatusAt(held.Fd(), "..", true))
        consider(EntryOf("..", false, *status));
    }
    for (const ListedName& listed : ListDirectory(held).value_or(std::vector<ListedName>())) {
      // Only an entry whose name matches is worth its status.
      if (!searchMask.Matches(listed.dosName)) continue;
      const FileResult<FileStatus> status = ReadStatusAt(held.Fd(), listed.hostName, true);
      if (!status || status->kind == FileStatus::Kind::kMissing) continue;
      consider(EntryOf(listed.dosName, listed.hostName[0] == '.', *status));
    }
  }
  return DirectorySearch(std::move(entries));
}

}  // namespace wordkit
