/*
 * Turns a search mask and each listed name into the same 11 bytes, eight of name and three of
 * extension padded with blanks, so that matching is one comparison place by place. The mask is
 * converted once, a name at each match. EntryOf builds what a search shows from a host status, and
 * DirectorySearch hands out a finished list in order.
 */
#include "drive/directory_search.h"

#include <algorithm>
#include <utility>

#include "drive/file_result.h"

namespace wordkit {
namespace {

// The 11-byte form of a search mask.
std::string MaskForm(std::string_view mask) {
  std::string form(11, ' ');
  std::size_t at = 0;
  auto field = [&](std::size_t start, std::size_t width) {
    std::size_t filled = 0;
    for (; at < mask.size() && mask[at] != '.'; ++at) {
      // Characters past the field are read over rather than left, so that the scan still ends at
      // the dot: LONGFILENAME.TEXT gives LONGFILETEX. A * fills its field, so the B of A*B is
      // dropped here too.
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
  // Split at the first dot, "." would come out as 11 blanks.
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

}  // namespace

SearchMask::SearchMask(std::string_view mask) : form_(MaskForm(mask)) {}

bool SearchMask::Matches(std::string_view listedName) const {
  const std::string nameForm = NameForm(listedName);
  for (std::size_t i = 0; i < 11; ++i)
    if (form_[i] != '?' && form_[i] != nameForm[i]) return false;
  return true;
}

DirEntry EntryOf(const std::string& dosName, bool hidden, const FileStatus& status) {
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

DirectorySearch::DirectorySearch(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}

std::optional<DirEntry> DirectorySearch::Next() {
  // next_ stays at the end, so further calls keep returning nothing.
  if (next_ >= entries_.size()) return std::nullopt;
  return entries_[next_++];
}

}  // namespace wordkit
