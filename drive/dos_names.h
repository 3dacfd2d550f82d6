// MS-DOS names on a host directory: the characters that names may hold,
// the device names, and the short names under which host names are listed.
//
// A host name that is a valid 8.3 name once upper-cased is listed as it
// stands; any other (too long a name part or extension, blanks, refused
// characters, a second dot, a character that code page 437 lacks, or a case
// twin of a name that keeps it) gets an alias: english-words.dny is
// ENGLIS~1.DNY. Pure text rules: nothing here touches the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"

namespace wordkit {

// Bytes that may stand in a file name: 33-126 except " * + , / ; < = > ? [ ] ^ |,
// and 128-254.
constexpr bool IsFileNameChar(unsigned char c) {
  if (c >= 128) return c != 255;
  if (c <= 32 || c == 127) return false;
  for (char refused : std::string_view("\"*+,/;<=>?[]^|"))
    if (c == static_cast<unsigned char>(refused)) return false;
  return true;
}

enum class DeviceKind { kNone, kNul, kConsole, kOther };

// The reserved device names with their kinds, in the order they are
// compared.
struct DeviceName {
  const char* name;
  DeviceKind kind;
};
inline constexpr DeviceName kDevices[] = {
    {"CON", DeviceKind::kConsole},  {"PRN", DeviceKind::kOther},  {"NUL", DeviceKind::kNul},
    {"LPT1", DeviceKind::kOther},   {"LPT2", DeviceKind::kOther}, {"LPT3", DeviceKind::kOther},
    {"LPT4", DeviceKind::kOther},   {"COM1", DeviceKind::kOther}, {"COM2", DeviceKind::kOther},
    {"COM3", DeviceKind::kOther},   {"COM4", DeviceKind::kOther}, {"AUX", DeviceKind::kOther},
    {"CLOCK$", DeviceKind::kOther},
};

// The device that the last component of `name` names: its part before the
// first dot, in any case (nul.bck is the null device). Text only; whether
// the directory in front of it exists is checked where the name is used.
DeviceKind DeviceOf(std::string_view name);

// An upper-case name that can be listed as it is: 1 to 8 characters, and a
// dot with 1 to 3 more, none refused, and not a device's name.
bool IsValidShortName(std::string_view name);

// One entry of a host directory and the name it is listed under.
struct ListedName {
  std::string hostName;
  // The host name in code page 437, when it has one.
  std::optional<std::string> cp437;
  std::string dosName;  // as listed: the upper-case name or the alias
};

// Every entry of one directory with its listed name, all given at once.
// The entries come sorted in byte order of their host names, without "."
// and "..". Of several names that differ only in case, the short name goes
// to the one that its lower-case form finds (the exact lower-case name,
// else the first in byte order), so that a listed name typed in any case
// leads back to its entry; the others get aliases, numbered in byte order
// with the smallest number free for their stem.
std::vector<ListedName> NameEntries(std::vector<ListedName> entries);

// Which names an alias can be confused with: the extension that its aliases
// end in and the first character of the name part they keep. An alias
// numbered below a million keeps that character, and takes the smallest
// number that no entry of its extension has taken, so an entry's listed
// name is decided by the entries of its group alone.
struct AliasGroup {
  std::string extension;
  char initial = 0;  // 0 when the alias keeps no character of the name part
  bool operator==(const AliasGroup& other) const = default;
};

// The group of a host name, or of a typed component in UTF-8.
AliasGroup AliasGroupOf(std::string_view hostName);

// Of sorted host names, those that decide the listed names of the entries
// in `group`: the names of its extension and initial, or of its extension
// alone where their aliases can run past a million, or for a typed alias
// that keeps no character of its name part.
std::vector<std::string> NamesOfGroup(const std::vector<std::string>& hostNames,
                                      const AliasGroup& group);

// The host name among sorted names that a typed component (code page 437)
// without "~" stands for: the same one as MatchComponent finds among their
// named entries, for no alias can be such a component, and so without
// making any: the name itself, else its case twin that holds the short
// name, else its first case twin in byte order. Empty when there is none.
std::string MatchWithoutAliases(const std::vector<std::string>& hostNames,
                                std::string_view component);

// The entry that a typed component (code page 437) stands for among named
// entries: the host name itself when it is there exactly, else the entry
// listed under it in any case, else the first entry in byte order whose
// host name equals it in any case. Null when there is none.
const ListedName* MatchComponent(const std::vector<ListedName>& entries,
                                 std::string_view component);

}  // namespace wordkit
