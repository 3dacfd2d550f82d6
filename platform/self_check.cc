#include "platform/self_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

namespace wordkit {

// The stamp record: a marker and the CRC, which the build writes in after
// linking. `used` keeps it in the file even though only its address is read.
extern "C" {
__attribute__((used)) volatile const unsigned char wordkit_self_check_stamp[16] = {
    'W', 'K', '-', 'S', 'E', 'L', 'F', '-', 'C', 'R', 'C', ':', 0, 0, 0, 0};
}

namespace {

constexpr std::size_t kMarkerLength = 12;

// Eight tables, so that the CRC takes eight bytes a step: the check reads
// the whole program file at every start.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables MakeTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int t = 1; t < 8; ++t)
      tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  return tables;
}

bool ReadWholeFile(const char* path, std::string& data) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
  static const CrcTables t = MakeTables();
  crc = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  for (; n >= 8; n -= 8, p += 8) {
    std::uint32_t low = crc ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    std::uint32_t high = p[4] | p[5] << 8 | p[6] << 16 | static_cast<std::uint32_t>(p[7]) << 24;
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool SelfCheckPasses() {
  std::string data;
  if (!ReadWholeFile("/proc/self/exe", data)) return false;
  unsigned char marker[kMarkerLength];
  for (std::size_t i = 0; i < kMarkerLength; ++i) marker[i] = wordkit_self_check_stamp[i];
  std::string_view view(data);
  std::size_t at = view.find(std::string_view(reinterpret_cast<char*>(marker), kMarkerLength));
  if (at == std::string_view::npos || at + 16 > data.size()) return false;
  std::uint32_t stored = 0;
  for (int i = 3; i >= 0; --i)
    stored = (stored << 8) | static_cast<unsigned char>(data[at + kMarkerLength + i]);
  std::memset(&data[at + kMarkerLength], 0, 4);
  return stored != 0 && Crc32(data) == stored;
}

}  // namespace wordkit
