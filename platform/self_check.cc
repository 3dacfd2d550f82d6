#include "platform/self_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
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
constexpr std::size_t kCrcLength = 4;
// The most of a marker that one piece can end with while the rest of it
// comes in the next.
constexpr std::size_t kTailLength = kMarkerLength - 1;

// The program file is read in pieces of this size, so that the check needs
// no more memory than this buffer whatever the size of the file.
constexpr std::size_t kPieceSize = 64 * 1024;

// The marker, read from the record itself so that it is written down once.
std::string Marker() {
  std::string marker(kMarkerLength, '\0');
  for (std::size_t i = 0; i < kMarkerLength; ++i)
    marker[i] = static_cast<char>(wordkit_self_check_stamp[i]);
  return marker;
}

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

// Follows the file piece by piece: finds the first marker, also when it is
// split between pieces, takes the four bytes after it as the stored CRC,
// and feeds the CRC of the file with those four bytes as zero, the way the
// stamp was computed.
class StampScanner {
 public:
  void Feed(std::string_view piece) {
    if (!found_) {
      const std::size_t end = FindMarkerEnd(piece);
      if (end == std::string_view::npos) {
        crc_ = Crc32(piece, crc_);
        return;
      }
      crc_ = Crc32(piece.substr(0, end), crc_);
      piece.remove_prefix(end);
      found_ = true;
    }
    for (; stampBytesRead_ < kCrcLength && !piece.empty(); ++stampBytesRead_) {
      stored_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(piece.front()))
                 << (8 * stampBytesRead_);
      crc_ = Crc32(std::string_view("\0", 1), crc_);
      piece.remove_prefix(1);
    }
    crc_ = Crc32(piece, crc_);
  }

  // The verdict once the whole file went through `Feed`. A record that was
  // never stamped holds zero.
  SelfCheckResult Result() const {
    if (!found_ || stampBytesRead_ < kCrcLength || stored_ == 0) return SelfCheckResult::kDamaged;
    return crc_ == stored_ ? SelfCheckResult::kIntact : SelfCheckResult::kDamaged;
  }

 private:
  // Where the first marker ends in `piece`, or npos; without a marker, keeps
  // the last bytes seen so far for the next piece.
  std::size_t FindMarkerEnd(std::string_view piece) {
    const std::string_view marker = marker_;
    // A marker that begins in the earlier pieces ends among the first bytes
    // of this one. The window is too short to hold a marker on either side
    // of the boundary alone, so what it finds is split.
    if (tailLength_ > 0) {
      char window[2 * kTailLength];
      const std::size_t head = std::min(piece.size(), kTailLength);
      std::memcpy(window, tail_, tailLength_);
      std::memcpy(window + tailLength_, piece.data(), head);
      const std::size_t at = std::string_view(window, tailLength_ + head).find(marker);
      if (at != std::string_view::npos) return at + kMarkerLength - tailLength_;
    }
    const std::size_t at = piece.find(marker);
    if (at != std::string_view::npos) return at + kMarkerLength;
    if (piece.size() >= kTailLength) {
      std::memcpy(tail_, piece.data() + piece.size() - kTailLength, kTailLength);
      tailLength_ = kTailLength;
    } else {
      // Pieces shorter than the marker: the tail keeps bytes of several.
      const std::size_t keep = std::min(tailLength_, kTailLength - piece.size());
      std::memmove(tail_, tail_ + tailLength_ - keep, keep);
      std::memcpy(tail_ + keep, piece.data(), piece.size());
      tailLength_ = keep + piece.size();
    }
    return std::string_view::npos;
  }

  const std::string marker_ = Marker();
  char tail_[kTailLength];
  std::size_t tailLength_ = 0;
  bool found_ = false;
  std::size_t stampBytesRead_ = 0;
  std::uint32_t stored_ = 0;
  std::uint32_t crc_ = 0;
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

SelfCheckResult CheckStampedFile(const char* path, std::span<char> buffer) {
  if (buffer.empty()) return SelfCheckResult::kUnreadable;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SelfCheckResult::kUnreadable;
  StampScanner scanner;
  SelfCheckResult result;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = SelfCheckResult::kUnreadable;
      break;
    }
    if (n == 0) {
      result = scanner.Result();
      break;
    }
    scanner.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  close(fd);
  return result;
}

SelfCheckResult CheckProgramFile() {
  static char buffer[kPieceSize];
  return CheckStampedFile("/proc/self/exe", buffer);
}

bool StampProgramFile(const char* path, std::string& error) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  std::string data;
  std::string failure;
  for (;;) {
    char piece[kPieceSize];
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = std::strerror(errno);
    if (n <= 0) break;
    data.append(piece, static_cast<std::size_t>(n));
  }
  const std::string marker = Marker();
  const std::size_t at = data.find(marker);
  if (failure.empty() &&
      (at == std::string::npos || at + kMarkerLength + kCrcLength > data.size() ||
       data.find(marker, at + 1) != std::string::npos))
    failure = "expected exactly one self-check record";
  if (failure.empty()) {
    const std::size_t crcAt = at + kMarkerLength;
    data.replace(crcAt, kCrcLength, kCrcLength, '\0');
    const std::uint32_t crc = Crc32(data);
    char bytes[kCrcLength];
    for (std::size_t i = 0; i < kCrcLength; ++i) bytes[i] = static_cast<char>(crc >> (8 * i));
    errno = 0;
    if (pwrite(fd, bytes, kCrcLength, static_cast<off_t>(crcAt)) !=
        static_cast<ssize_t>(kCrcLength))
      failure = errno != 0 ? std::strerror(errno) : "short write";
  }
  if (close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty()) return true;
  error = std::string(path) + ": " + failure;
  return false;
}

}  // namespace wordkit
