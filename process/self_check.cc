#include "process/self_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/crc32.h"

namespace wordkit {

// The stamp record: a marker and the CRC, which the build writes in after
// linking. Constant, so that it lies in the read-only data that the stamp
// covers (GCC puts a volatile object among the writable data, even a
// constant one); declared extern first, since a constant would otherwise be
// private to this file and lose its C name; `used` keeps it in the file
// although only its marker is read.
extern "C" {
extern const unsigned char wordkit_self_check_stamp[16];
__attribute__((used)) const unsigned char wordkit_self_check_stamp[16] = {
    'W', 'K', '-', 'S', 'E', 'L', 'F', '-', 'C', 'R', 'C', ':', 0, 0, 0, 0};
}

namespace {

constexpr std::size_t kMarkerLength = 12;
constexpr std::size_t kCrcLength = 4;
// The most of a marker that one piece can end with while the rest of it
// comes in the next.
constexpr std::size_t kTailLength = kMarkerLength - 1;

// Stamping reads the program file in pieces of this size, so that it needs
// no more memory than this buffer whatever the size of the file.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

// Program headers beyond this many make no program that the build links;
// the limit keeps the headers in a fixed array.
constexpr std::size_t kMaxProgramHeaders = 64;

constexpr unsigned char kNativeByteOrder =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Offsets beyond this are past the end of any file.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<off_t>::max();

// A range of file offsets, `begin` included, `end` not.
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Ranges in a fixed array, so that the check takes nothing from the heap.
template <std::size_t N>
class RangeList {
 public:
  // Adds a range that is not empty; false when the list is full.
  bool Add(Range range) {
    if (range.begin >= range.end) return true;
    if (count_ == N) return false;
    ranges_[count_++] = range;
    return true;
  }

  // Sorts the ranges and joins those that overlap or touch.
  void Normalize() {
    std::sort(ranges_.begin(), ranges_.begin() + count_,
              [](const Range& a, const Range& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      if (kept > 0 && ranges_[i].begin <= ranges_[kept - 1].end)
        ranges_[kept - 1].end = std::max(ranges_[kept - 1].end, ranges_[i].end);
      else
        ranges_[kept++] = ranges_[i];
    }
    count_ = kept;
  }

  std::span<const Range> All() const { return {ranges_.data(), count_}; }

 private:
  std::array<Range, N> ranges_{};
  std::size_t count_ = 0;
};

// What of `loads` no range of `cuts` takes, both normalized; in order.
template <std::size_t N, std::size_t L, std::size_t C>
RangeList<N> Subtract(const RangeList<L>& loads, const RangeList<C>& cuts) {
  // Each cut adds one range at most, so the list cannot fill up.
  static_assert(N >= L + C);
  RangeList<N> covered;
  for (const Range& load : loads.All()) {
    std::uint64_t at = load.begin;
    for (const Range& cut : cuts.All()) {
      if (cut.end <= at) continue;
      if (cut.begin >= load.end) break;
      covered.Add({at, cut.begin});
      at = cut.end;
      if (at >= load.end) break;
    }
    covered.Add({at, load.end});
  }
  return covered;
}

// Reads up to `length` bytes at `offset`: gives how many there were before
// the end of the file, or nothing on a read error.
std::optional<std::size_t> ReadAt(int fd, std::uint64_t offset, char* to, std::size_t length) {
  std::size_t done = 0;
  while (done < length && offset + done <= kMaxOffset) {
    const ssize_t n = pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The marker, read from the record itself so that it is written down once.
// The read goes through a volatile view, so that the compiler takes the
// bytes from the record and makes no second copy of the marker that a scan
// of the file would find.
std::string Marker() {
  const volatile unsigned char* record = wordkit_self_check_stamp;
  std::string marker(kMarkerLength, '\0');
  for (std::size_t i = 0; i < kMarkerLength; ++i) marker[i] = static_cast<char>(record[i]);
  return marker;
}

// Follows the covered bytes piece by piece, range by range: counts the
// markers, also those split between pieces of one range, takes the four
// bytes after the first as the stored CRC, and feeds every other covered
// byte to the CRC.
class StampScanner {
 public:
  // The next piece of the current range, which lies at `offset` in the file.
  void Feed(std::string_view piece, std::uint64_t offset) {
    while (!piece.empty()) {
      if (crcBytesLeft_ > 0) {
        const std::size_t n = std::min(crcBytesLeft_, piece.size());
        for (std::size_t i = 0; i < n; ++i, --crcBytesLeft_)
          stored_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(piece[i]))
                     << (8 * (kCrcLength - crcBytesLeft_));
        piece.remove_prefix(n);
        offset += n;
        continue;
      }
      const std::size_t end = FindMarkerEnd(piece);
      if (end == std::string_view::npos) {
        crc_ = Crc32(piece, crc_);
        return;
      }
      crc_ = Crc32(piece.substr(0, end), crc_);
      piece.remove_prefix(end);
      offset += end;
      tailLength_ = 0;
      if (++records_ == 1) {
        crcOffset_ = offset;
        crcBytesLeft_ = kCrcLength;
      }
    }
  }

  // The current range ends: a marker does not reach across into the next.
  void EndRange() {
    tailLength_ = 0;
    if (crcBytesLeft_ > 0) recordCut_ = true;
    crcBytesLeft_ = 0;
  }

  // The scan of a file whose headers were whole and whose covered bytes
  // have all been fed.
  StampScan Result() const {
    StampScan scan;
    scan.readable = true;
    scan.wellFormed = true;
    scan.records = records_;
    scan.recordCut = recordCut_;
    scan.crcOffset = crcOffset_;
    scan.storedCrc = stored_;
    scan.crc = crc_;
    return scan;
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
  std::size_t records_ = 0;
  std::size_t crcBytesLeft_ = 0;
  bool recordCut_ = false;
  std::uint64_t crcOffset_ = 0;
  std::uint32_t stored_ = 0;
  std::uint32_t crc_ = 0;
};

// The program file read through `buffer`: a piece at a time.
class FileBytes {
 public:
  FileBytes(int fd, std::span<char> buffer) : fd_(fd), buffer_(buffer) {}

  // Up to `length` bytes at `offset`, and fewer only where the file ends;
  // nothing on a read error.
  std::optional<std::string_view> At(std::uint64_t offset, std::uint64_t length) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), length));
    const auto got = ReadAt(fd_, offset, buffer_.data(), want);
    if (!got) return std::nullopt;
    return std::string_view(buffer_.data(), *got);
  }

 private:
  int fd_;
  std::span<char> buffer_;
};

// Whether AddressSanitizer checks this build: GCC says so by a macro,
// Clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCopyLoadedBytes = true;
#elif defined(__has_feature)
constexpr bool kCopyLoadedBytes = __has_feature(address_sanitizer);
#else
constexpr bool kCopyLoadedBytes = false;
#endif

// Copies without AddressSanitizer's checks, byte by byte through a
// volatile view so that the compiler makes no call to memcpy of it, which
// the sanitizer would check all the same.
[[maybe_unused]] __attribute__((no_sanitize("address"))) void CopyUnchecked(const char* from,
                                                                            std::size_t length,
                                                                            char* to) {
  const volatile char* source = from;
  for (std::size_t i = 0; i < length; ++i) to[i] = source[i];
}

// The running program as loaded: its loadable segments that are not
// writable hold, as mapped, exactly the bytes of the file that they load,
// since the dynamic loader relocates only writable ones. A file offset is
// found in the segment that loads it.
class LoadedBytes {
 public:
  LoadedBytes(std::uintptr_t bias, std::span<const Elf64_Phdr> programHeaders)
      : bias_(bias), programHeaders_(programHeaders) {}

  // The bytes at `offset`, as many as `length` or as lie together in one
  // segment; none where no read-only segment loads the offset, as at the
  // end of a file; nothing where that segment may not be read.
  std::optional<std::string_view> At(std::uint64_t offset, std::uint64_t length) {
    for (const Elf64_Phdr& p : programHeaders_) {
      if (p.p_type != PT_LOAD || (p.p_flags & PF_W) != 0 || offset < p.p_offset ||
          offset - p.p_offset >= p.p_filesz)
        continue;
      if ((p.p_flags & PF_R) == 0) return std::nullopt;
      const std::uint64_t inSegment = offset - p.p_offset;
      // The program's own mapped segment, where its header and the load
      // bias put it.
      const std::uintptr_t address = bias_ + p.p_vaddr + inSegment;
      const auto* at = reinterpret_cast<const char*>(address);  // NOLINT(performance-no-int-to-ptr)
      const std::uint64_t available = std::min(length, p.p_filesz - inSegment);
      if constexpr (kCopyLoadedBytes) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(available, copy_.size()));
        CopyUnchecked(at, n, copy_.data());
        return std::string_view(copy_.data(), n);
      }
      return std::string_view(at, available);
    }
    return std::string_view();
  }

 private:
  std::uintptr_t bias_;
  std::span<const Elf64_Phdr> programHeaders_;
  // Under AddressSanitizer, the piece last read: it puts redzones between
  // the read-only globals and reports every read of them, also the scan's.
  std::array<char, kCopyLoadedBytes ? 4096 : 1> copy_{};
};

// Reads `length` bytes at `offset` into `to`: true when they were all
// there, false when the program ends first, nothing on a read error.
template <typename Bytes>
std::optional<bool> ReadWhole(Bytes& bytes, std::uint64_t offset, void* to, std::size_t length) {
  auto* at = static_cast<char*>(to);
  for (std::size_t done = 0; done < length;) {
    const auto piece = bytes.At(offset + done, length - done);
    if (!piece) return std::nullopt;
    if (piece->empty()) return false;
    std::memcpy(at + done, piece->data(), piece->size());
    done += piece->size();
  }
  return true;
}

// The rule of StampScan, over the bytes of a program file or of the running
// program as loaded, which `bytes` gives by their file offsets.
template <typename Bytes>
StampScan Scan(Bytes& bytes) {
  StampScan scan;
  Elf64_Ehdr header;
  const auto headerRead = ReadWhole(bytes, 0, &header, sizeof header);
  if (!headerRead) return scan;
  scan.readable = true;
  if (!*headerRead || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != kNativeByteOrder ||
      header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > kMaxProgramHeaders)
    return scan;

  std::array<Elf64_Phdr, kMaxProgramHeaders> programHeaders;
  const auto tableRead =
      ReadWhole(bytes, header.e_phoff, programHeaders.data(), header.e_phnum * sizeof(Elf64_Phdr));
  if (!tableRead) {
    scan.readable = false;
    return scan;
  }
  if (!*tableRead) return scan;

  // Left out of the ELF header: e_shoff, and e_shentsize, e_shnum and
  // e_shstrndx, which end it.
  static_assert(offsetof(Elf64_Ehdr, e_shstrndx) + sizeof(Elf64_Half) == sizeof(Elf64_Ehdr));
  RangeList<kMaxProgramHeaders> loads;
  RangeList<kMaxProgramHeaders + 2> cuts;
  cuts.Add({offsetof(Elf64_Ehdr, e_shoff), offsetof(Elf64_Ehdr, e_shoff) + sizeof(Elf64_Off)});
  cuts.Add({offsetof(Elf64_Ehdr, e_shentsize), sizeof(Elf64_Ehdr)});
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const Elf64_Phdr& p = programHeaders[i];
    if (p.p_offset > std::numeric_limits<std::uint64_t>::max() - p.p_filesz) return scan;
    const Range range{p.p_offset, p.p_offset + p.p_filesz};
    if (p.p_type == PT_LOAD && (p.p_flags & PF_W) == 0) loads.Add(range);
    if (p.p_type == PT_NOTE) cuts.Add(range);
  }
  loads.Normalize();
  cuts.Normalize();
  const auto covered = Subtract<2 * kMaxProgramHeaders + 2>(loads, cuts);

  StampScanner scanner;
  for (const Range& range : covered.All()) {
    for (std::uint64_t at = range.begin; at < range.end;) {
      const auto piece = bytes.At(at, range.end - at);
      if (!piece) {
        scan.readable = false;
        return scan;
      }
      // The program ends before a byte that the headers say is loaded.
      if (piece->empty()) return scan;
      scanner.Feed(*piece, at);
      at += piece->size();
    }
    scanner.EndRange();
  }
  return scanner.Result();
}

}  // namespace

StampScan ScanProgramFile(int fd, std::span<char> buffer) {
  if (buffer.empty()) return StampScan{};
  FileBytes bytes(fd, buffer);
  return Scan(bytes);
}

namespace {

// The running program's program headers as loaded, and its load bias: how
// far its segments lie from the addresses that the headers give.
struct LoadedProgram {
  std::span<const Elf64_Phdr> programHeaders;
  std::uintptr_t bias = 0;
};

// The C library lists the running program first among the loaded objects.
int TakeFirstObject(dl_phdr_info* info, std::size_t /*size*/, void* result) {
  auto* program = static_cast<LoadedProgram*>(result);
  program->programHeaders = {info->dlpi_phdr, info->dlpi_phnum};
  program->bias = info->dlpi_addr;
  return 1;
}

}  // namespace

std::string SelfCheckMarker() { return Marker(); }

SelfCheckResult JudgeStamp(const StampScan& scan) {
  if (!scan.readable) return SelfCheckResult::kUnreadable;
  // A record that was never stamped holds zero.
  if (!scan.wellFormed || scan.records == 0 || scan.recordCut || scan.storedCrc == 0)
    return SelfCheckResult::kDamaged;
  return scan.crc == scan.storedCrc ? SelfCheckResult::kIntact : SelfCheckResult::kDamaged;
}

StampScan ScanRunningProgram() {
  LoadedProgram program;
  dl_iterate_phdr(TakeFirstObject, &program);
  LoadedBytes bytes(program.bias, program.programHeaders);
  return Scan(bytes);
}

SelfCheckResult CheckRunningProgram() { return JudgeStamp(ScanRunningProgram()); }

std::optional<std::string> StampProgramFile(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string(path) + ": " + std::strerror(errno);
  std::vector<char> buffer(kPieceSize);
  errno = 0;
  const StampScan scan = ScanProgramFile(fd, buffer);
  std::string failure;
  if (!scan.readable)
    failure = errno != 0 ? std::strerror(errno) : "cannot be read";
  else if (!scan.wellFormed)
    failure = "not a whole ELF64 program of this machine's byte order";
  else if (scan.records != 1 || scan.recordCut)
    failure = "expected exactly one self-check record in the read-only loaded bytes";
  if (failure.empty()) {
    char bytes[kCrcLength];
    for (std::size_t i = 0; i < kCrcLength; ++i) bytes[i] = static_cast<char>(scan.crc >> (8 * i));
    errno = 0;
    if (pwrite(fd, bytes, kCrcLength, static_cast<off_t>(scan.crcOffset)) !=
        static_cast<ssize_t>(kCrcLength))
      failure = errno != 0 ? std::strerror(errno) : "short write";
  }
  if (close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty()) return std::nullopt;
  return std::string(path) + ": " + failure;
}

}  // namespace wordkit
