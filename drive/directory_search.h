// MS-DOS directory search: masks with * and ?, matched in the 11-character
// form of a name, and the attribute filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a listed name (upper case, 8.3 with its dot, or "." and "..")
// matches a mask's last component. Both are compared in their 11-byte form:
// name and extension fields padded with blanks, "*" filling the rest of
// its field with "?", which matches any byte, the padding included.
bool MaskMatches(std::string_view mask, std::string_view listedName);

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

// The state of one directory search: the matching entries, found in full
// when the search starts.
class DirectorySearch {
 public:
  // The next matching entry; nothing when no more follow.
  std::optional<DirEntry> Next();
  // The MS-DOS error of the last step: 2 or 3 when the search found
  // nothing as it started, 18 when Next found no more entries, else 0.
  int Error() const { return error_; }

 private:
  friend class DosFileSystem;
  std::vector<DirEntry> entries_;
  std::size_t next_ = 0;
  int error_ = 0;
};

}  // namespace wordkit
