// MS-DOS directory search: masks with * and ?, matched in the 11-character
// form of a name, the attribute filter, the entries shown, and the state
// of one search. The listing that a search draws on is DosFileSystem's
// (StartSearch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/file_status.h"

namespace wordkit {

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

// A mask's last component in its 11-byte form, made once for a search that
// matches many names against it.
class SearchMask {
 public:
  explicit SearchMask(std::string_view mask);
  // Whether a listed name (upper case, 8.3 with its dot, or "." and "..")
  // matches the mask. Both are compared in their 11-byte form: name and
  // extension fields padded with blanks, "*" filling the rest of its field
  // with "?", which matches any byte, the padding included.
  bool Matches(std::string_view listedName) const;

 private:
  std::string form_;
};

// Whether an entry with `attributes` comes back from a search that asks
// for `wanted`: plain files always, hidden, system and directory entries
// only when asked for.
inline bool AttributesAdmitted(std::uint8_t attributes, std::uint8_t wanted) {
  return (attributes & ~wanted & (kAttrHidden | kAttrSystem | kAttrDirectory)) == 0;
}

// One entry of a directory search.
struct DirEntry {
  std::string name;  // as shown: upper case, 8.3 with its dot, or the alias
  std::uint8_t attributes = 0;
  long long size = 0;
  std::uint32_t stamp = 0;
};

// The entry a search shows for a host entry listed as `dosName`, hidden or
// not, with the status it has: a directory, a file, or a FIFO, socket or
// device node as a system entry; read-only where its owner write bit is
// clear.
DirEntry EntryOf(const std::string& dosName, bool hidden, const FileStatus& status);

// The state of one directory search: the matching entries, found in full
// when the search starts.
class DirectorySearch {
 public:
  // A search that found `entries`, which Next gives in this order.
  explicit DirectorySearch(std::vector<DirEntry> entries);

  // The next matching entry; nothing when no more follow.
  std::optional<DirEntry> Next();

 private:
  std::vector<DirEntry> entries_;
  std::size_t next_ = 0;
};

}  // namespace wordkit
