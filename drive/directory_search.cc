// DosFileSystem's directory search, beside the mask rules it applies.
#include "drive/directory_search.h"

#include "base/ascii_case.h"
#include "drive/dos_files.h"

namespace wordkit {
namespace {

// The 11-byte form of a search mask.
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

// Whether a listed name matches a mask in its 11-byte form.
bool FormMatches(const std::string& maskForm, std::string_view listedName) {
  const std::string nameForm = NameForm(listedName);
  for (std::size_t i = 0; i < 11; ++i)
    if (maskForm[i] != '?' && maskForm[i] != nameForm[i]) return false;
  return true;
}

DirEntry EntryFor(const std::string& dosName, bool hidden, const FileStatus& status) {
  DirEntry entry;
  entry.name = dosName;
  if (status.kind == FileStatus::Kind::kDirectory)
    entry.attributes |= kAttrDirectory;
  else if (status.kind != FileStatus::Kind::kRegular)
    entry.attributes |= kAttrSystem;  // a FIFO, socket or device node: no file to open
  if (hidden) entry.attributes |= kAttrHidden;
  if ((status.mode & 0200) == 0) entry.attributes |= kAttrReadOnly;
  entry.size = status.size;
  entry.stamp = PackFileTime(status.time);
  return entry;
}

}  // namespace

bool MaskMatches(std::string_view mask, std::string_view listedName) {
  return FormMatches(MaskForm(mask), listedName);
}

DirectorySearch DosFileSystem::StartSearch(std::string_view pattern,
                                           std::uint8_t attributes) const {
  DirectorySearch search;
  // The directory is expanded and the mask taken as it stands: expanded
  // with the directory, a mask of dots alone would be dropped, and the
  // search would look in the directory above for that directory's name.
  const std::size_t cut = pattern.find_last_of("\\/");
  std::size_t maskStart = cut == std::string_view::npos ? 0 : cut + 1;
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') maskStart = 2;
  const std::string directoryPart = FullPath(pattern.substr(0, maskStart));
  const std::string mask = UpperCase(pattern.substr(maskStart));
  const FileResult<HostFile> directory = Bind(directoryPart);
  if (!directory || directory->status.kind != FileStatus::Kind::kDirectory) {
    search.error_ = kDosPathNotFound;
    return search;
  }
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
    search.entries_.push_back(device);
  } else {
    const std::string maskForm = MaskForm(mask);
    auto consider = [&](DirEntry e) {
      if (AttributesAdmitted(e.attributes, attributes) && FormMatches(maskForm, e.name))
        search.entries_.push_back(std::move(e));
    };
    const DirectoryHandle& held = *directory->directory;
    if (!IsRoot(held)) {
      if (const FileResult<FileStatus> status = ReadStatus(held.Fd()))
        consider(EntryFor(".", false, *status));
      if (const FileResult<FileStatus> status = ReadStatusAt(held.Fd(), "..", true))
        consider(EntryFor("..", false, *status));
    }
    for (const ListedName& listed : ListDirectory(held).value_or(std::vector<ListedName>())) {
      // Only an entry whose name matches is worth its status.
      if (!FormMatches(maskForm, listed.dosName)) continue;
      const FileResult<FileStatus> status = ReadStatusAt(held.Fd(), listed.hostName, true);
      if (!status || status->kind == FileStatus::Kind::kMissing) continue;
      consider(EntryFor(listed.dosName, listed.hostName[0] == '.', *status));
    }
  }
  if (search.entries_.empty()) search.error_ = kDosFileNotFound;
  return search;
}

std::optional<DirEntry> DirectorySearch::Next() {
  if (next_ >= entries_.size()) {
    error_ = kDosNoMoreFiles;
    return std::nullopt;
  }
  error_ = 0;
  return entries_[next_++];
}

}  // namespace wordkit
