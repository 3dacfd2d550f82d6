#include "platform/self_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace wordkit {

// The stamp record: a marker and the CRC, which the build writes in after
// linking. `used` keeps it in the file even though only its address is read.
extern "C" {
__attribute__((used)) volatile const unsigned char wordkit_self_check_stamp[16] = {
    'W', 'K', '-', 'S', 'E', 'L', 'F', '-', 'C', 'R', 'C', ':', 0, 0, 0, 0};
}

namespace {

constexpr std::size_t kMarkerLength = 12;

// Sixteen tables, so that the CRC takes sixteen bytes a step: the check
// reads the whole program file at every start.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

CrcTables MakeTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int t = 1; t < 16; ++t)
      tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  return tables;
}

// The program file, mapped for reading; empty when it cannot be read.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* at = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                      MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (at != MAP_FAILED) {
        data_ = static_cast<const char*>(at);
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view View() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
  static const CrcTables t = MakeTables();
  crc = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  auto word = [](const unsigned char* q) {
    return q[0] | q[1] << 8 | q[2] << 16 | static_cast<std::uint32_t>(q[3]) << 24;
  };
  for (; n >= 16; n -= 16, p += 16) {
    const std::uint32_t a = crc ^ word(p), b = word(p + 4), c = word(p + 8), d = word(p + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool SelfCheckPasses() {
  MappedFile file("/proc/self/exe");
  const std::string_view data = file.View();
  char marker[kMarkerLength];
  for (std::size_t i = 0; i < kMarkerLength; ++i)
    marker[i] = static_cast<char>(wordkit_self_check_stamp[i]);
  const std::size_t at = data.find(std::string_view(marker, kMarkerLength));
  if (at == std::string_view::npos || at + 16 > data.size()) return false;
  const std::size_t crcAt = at + kMarkerLength;
  std::uint32_t stored = 0;
  for (int i = 3; i >= 0; --i) stored = (stored << 8) | static_cast<unsigned char>(data[crcAt + i]);
  // The stamp was computed with its own four bytes as zero.
  std::uint32_t crc = Crc32(data.substr(0, crcAt));
  crc = Crc32(std::string_view("\0\0\0\0", 4), crc);
  crc = Crc32(data.substr(crcAt + 4), crc);
  return stored != 0 && crc == stored;
}

}  // namespace wordkit
