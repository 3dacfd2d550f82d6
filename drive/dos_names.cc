#include "drive/dos_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/cp437.h"

namespace wordkit {
namespace {

// A byte that may stand in a listed 8.3 name or an alias: a file-name
// character other than the separators, the dot and lower-case letters. A
// table, as every name of a directory is looked at when it is listed.
constexpr auto kShortNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = IsFileNameChar(static_cast<unsigned char>(c)) && c != '.' && c != '\\' && c != ':' &&
               !(c >= 'a' && c <= 'z');
  return table;
}();
inline bool IsShortNameChar(char c) { return kShortNameChars[static_cast<unsigned char>(c)]; }

// The first `limit` characters that an alias makes of `text`: upper case,
// blanks and dots dropped, every character that short names refuse or
// code page 437 lacks as "_".
std::string AliasCharacters(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t at = 0; at < text.size() && out.size() < limit;) {
    char c = 0;
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      // Plain ASCII needs no decoding.
      c = UpperAscii(text[at++]);
    } else {
      const long codePoint = DecodeUtf8(text, at);
      const int byte = codePoint < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(codePoint));
      if (byte < 0) {
        out += '_';
        continue;
      }
      c = UpperAscii(static_cast<char>(byte));
    }
    if (c == ' ' || c == '.') continue;
    out += IsShortNameChar(c) ? c : '_';
  }
  return out;
}

// A host name as its aliases see it: the name part and the last
// extension, if any. Leading dots and blanks open no extension.
struct HostNameParts {
  std::string_view name;
  std::optional<std::string_view> extension;
};

HostNameParts SplitHostName(std::string_view hostName) {
  const std::size_t start = hostName.find_first_not_of(". ");
  if (start == std::string_view::npos) return {};
  hostName.remove_prefix(start);
  const std::size_t lastDot = hostName.rfind('.');
  if (lastDot == std::string_view::npos) return {hostName, std::nullopt};
  return {hostName.substr(0, lastDot), hostName.substr(lastDot + 1)};
}

// What an entry's aliases keep of its name: the first six characters of
// the name part (no alias keeps more) and the first three of the last
// extension.
struct AliasParts {
  std::string stem;
  std::string extension;
};

AliasParts AliasPartsOf(std::string_view hostName) {
  const HostNameParts split = SplitHostName(hostName);
  AliasParts parts;
  parts.stem = AliasCharacters(split.name, 6);
  if (split.extension) parts.extension = AliasCharacters(*split.extension, 3);
  return parts;
}

std::string AliasFor(const AliasParts& parts, long number) {
  char digits[24] = {'~'};
  const int length =
      static_cast<int>(std::to_chars(digits + 1, std::end(digits), number).ptr - digits);
  const std::size_t keep = length < 8 ? 8 - static_cast<std::size_t>(length) : 0;
  std::string alias;
  alias.reserve(12);
  alias.append(parts.stem, 0, keep);
  alias.append(digits, static_cast<std::size_t>(length));
  if (!parts.extension.empty()) alias.append(".").append(parts.extension);
  return alias;
}

}  // namespace

DeviceKind DeviceOf(std::string_view name) {
  std::size_t separator = name.find_last_of("\\/:");
  std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
  std::string_view part = last.substr(0, last.find('.'));
  for (const DeviceName& device : kDevices)
    if (EqualIgnoringCase(part, device.name)) return device.kind;
  return DeviceKind::kNone;
}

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

std::vector<ListedName> NameEntries(std::vector<ListedName> entries) {
  // Names that can be listed as they stand, grouped by their upper-case
  // form; each group's short name goes to the entry that the lower-case
  // form finds.
  std::unordered_map<std::string, std::size_t> owner;
  owner.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ListedName& entry = entries[i];
    entry.dosName.clear();
    entry.cp437 = Utf8TextToCp437(entry.hostName);
    // No name of more than 12 characters is a short name.
    if (!entry.cp437 || entry.cp437->size() > 12) continue;
    std::string upper = UpperCase(*entry.cp437);
    if (!IsValidShortName(upper)) continue;
    auto [at, first] = owner.emplace(upper, i);
    if (!first && *entry.cp437 == LowerCase(upper)) at->second = i;
  }
  std::unordered_set<std::string> taken;
  taken.reserve(entries.size() + owner.size());
  for (auto& [upper, index] : owner) {
    entries[index].dosName = upper;
    taken.insert(upper);
  }
  // Then the aliases, in byte order. The smallest free number of a stem
  // only grows, so each stem's search goes on where its last one ended.
  // Stems are told apart by what an alias keeps of them, so the many long
  // names that share their first six characters share one count.
  std::unordered_map<std::string, long> nextNumber;
  for (ListedName& entry : entries) {
    if (!entry.dosName.empty()) continue;
    AliasParts parts = AliasPartsOf(entry.hostName);
    const std::string key = parts.stem + '.' + parts.extension;
    long& number = nextNumber.try_emplace(key, 1).first->second;
    std::string alias = AliasFor(parts, number);
    while (!taken.insert(alias).second) alias = AliasFor(parts, ++number);
    entry.dosName = std::move(alias);
    ++number;
  }
  return entries;
}

AliasGroup AliasGroupOf(std::string_view hostName) {
  const HostNameParts split = SplitHostName(hostName);
  AliasGroup group;
  const std::string initial = AliasCharacters(split.name, 1);
  if (!initial.empty()) group.initial = initial[0];
  if (split.extension) group.extension = AliasCharacters(*split.extension, 3);
  return group;
}

std::vector<std::string> NamesOfGroup(const std::vector<std::string>& hostNames,
                                      const AliasGroup& group) {
  // Aliases numbered from a million on keep no character of the name
  // part ("~1000000.TXT"), nor do those of a name part without one, so
  // there every name of the extension counts; a group of fewer names
  // never numbers that far.
  constexpr std::size_t kInitialKeptBelow = 999999;
  std::vector<std::string> sameExtension;
  std::vector<std::string> sameGroup;
  for (const std::string& name : hostNames) {
    const AliasGroup of = AliasGroupOf(name);
    if (of.extension != group.extension) continue;
    sameExtension.push_back(name);
    if (of.initial == group.initial) sameGroup.push_back(name);
  }
  if (group.initial == 0 || group.initial == '~' || sameGroup.size() >= kInitialKeptBelow)
    return sameExtension;
  return sameGroup;
}

std::string MatchWithoutAliases(const std::vector<std::string>& hostNames,
                                std::string_view component) {
  const auto has = [&hostNames](const std::string& name) {
    return std::binary_search(hostNames.begin(), hostNames.end(), name);
  };
  std::string utf8 = Cp437TextToUtf8(component);
  if (has(utf8)) return utf8;
  // Of case twins that can be listed as they stand, the lower-case one
  // holds the short name.
  const std::string upper = UpperCase(component);
  std::string lower = Cp437TextToUtf8(LowerCase(component));
  if (IsValidShortName(upper) && has(lower)) return lower;
  for (const std::string& name : hostNames)
    if (EqualIgnoringCase(name, utf8)) return name;
  return {};
}

const ListedName* MatchComponent(const std::vector<ListedName>& entries,
                                 std::string_view component) {
  std::string utf8 = Cp437TextToUtf8(component);
  auto exact = std::lower_bound(
      entries.begin(), entries.end(), utf8,
      [](const ListedName& entry, const std::string& name) { return entry.hostName < name; });
  if (exact != entries.end() && exact->hostName == utf8) return &*exact;
  // A listed name is unique, so it comes before a host name that answers
  // to the component only in another case: of case twins, the one listed
  // under the typed name is the one meant.
  for (const ListedName& entry : entries)
    if (EqualIgnoringCase(entry.dosName, component)) return &entry;
  for (const ListedName& entry : entries)
    if (entry.cp437 && EqualIgnoringCase(*entry.cp437, component)) return &entry;
  return nullptr;
}

}  // namespace wordkit
