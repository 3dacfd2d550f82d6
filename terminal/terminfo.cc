/*
 * Finds out from a compiled terminfo entry whether a terminal erases in its background colour.
 * ErasesInBackgroundColour passes the name to ReadTerminfoEntry, which gives the bytes of the
 * first candidate file it can read, and TerminfoBackgroundErase checks their header and looks at
 * one byte. Nothing is kept between calls, so the environment and the files are read afresh.
 * Failures travel as nullopt until the last step, which turns them into false.
 */
#include "terminal/terminfo.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace wordkit {
namespace {

// The magic numbers of the two layouts: 16-bit numbers, and 32-bit ones.
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;
constexpr int kHeaderSize = 12;
// The place of bce among the boolean capabilities.
constexpr int kBackgroundEraseIndex = 28;
// More than any entry needs; a larger file is not an entry.
constexpr std::size_t kMostEntrySize = 1 << 16;

// Low byte first: 0x1A, 0x01 gives 0x011A, which is 0432. The casts keep bytes from 0x80 up from
// turning negative. The caller makes sure that `at + 1` is inside.
int Short(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // The limit is checked before the bytes are added, so `data` never grows past it; exactly
    // 65536 bytes still pass.
    if (n <= 0 || data.size() + static_cast<std::size_t>(n) > kMostEntrySize) {
      close(fd);
      // Only a read of 0, the end of the file, is success; a failed read or a file too large gives
      // nullopt.
      if (n != 0) return std::nullopt;
      return data;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<bool> TerminfoBackgroundErase(std::string_view entry) {
  if (entry.size() < kHeaderSize) return std::nullopt;
  const int magic = Short(entry, 0);
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  const int namesSize = Short(entry, 2);
  const int booleans = Short(entry, 4);
  // Negative sizes (0xFFFF and up) are as good as absent.
  if (namesSize >= 0x8000 || booleans >= 0x8000) return std::nullopt;
  const std::size_t start = kHeaderSize + static_cast<std::size_t>(namesSize);
  // This keeps the index below inside the entry: with 8 bytes of names and 30 booleans, start is
  // 20 and the entry needs 50 bytes.
  if (start + static_cast<std::size_t>(booleans) > entry.size()) return std::nullopt;
  // 28 booleans fill places 0 to 27, so bce is absent: a valid entry that says no, not nullopt.
  if (booleans <= kBackgroundEraseIndex) return false;
  return entry[start + kBackgroundEraseIndex] == 1;
}

std::optional<std::string> ReadTerminfoEntry(std::string_view name) {
  // A name that could leave the directory is no terminal's.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  std::vector<std::string> directories;
  if (const char* dir = getenv("TERMINFO"); dir && *dir) directories.emplace_back(dir);
  if (const char* home = getenv("HOME"); home && *home)
    directories.push_back(std::string(home) + "/.terminfo");
  const char* defaults[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  if (const char* list = getenv("TERMINFO_DIRS"); list && *list) {
    std::string_view rest = list;
    for (;;) {
      const std::size_t colon = rest.find(':');
      // Without a colon the count is npos and takes all that is left. ":/a" gives the usual places
      // first, then /a.
      const std::string_view dir = rest.substr(0, colon);
      // An empty element stands for the usual places.
      if (dir.empty()) {
        directories.insert(directories.end(), std::begin(defaults), std::end(defaults));
      } else {
        directories.emplace_back(dir);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  directories.insert(directories.end(), std::begin(defaults), std::end(defaults));
  static constexpr char kHex[] = "0123456789abcdef";
  const unsigned char first = static_cast<unsigned char>(name[0]);
  const std::string letter(1, name[0]);
  // A name starting with 'v' (0x76) is looked for below "v", then "76".
  const std::string hex = {kHex[first >> 4], kHex[first & 15]};
  for (const std::string& dir : directories) {
    for (const std::string& sub : {letter, hex}) {
      if (auto entry = ReadSmallFile(dir + '/' + sub + '/' + std::string(name))) return entry;
    }
  }
  return std::nullopt;
}

bool ErasesInBackgroundColour(const char* term) {
  if (!term) return false;
  const std::optional<std::string> entry = ReadTerminfoEntry(term);
  return entry && TerminfoBackgroundErase(*entry).value_or(false);
}

}  // namespace wordkit
