// The start-up check that the program is unaltered: after linking, the
// build stamps each program file with a CRC-32 of what it runs, its loaded
// code and read-only data, and start-up checks that stamp against those
// bytes as the running program has them loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wordkit {

// The marker that the stamp record begins with, as the record holds it; the
// four bytes of the CRC follow it, least significant first.
std::string SelfCheckMarker();

// What a program file holds as far as its stamp goes. The stamp covers, in
// file order, the bytes of the ELF file's loadable segments that are not
// writable (code and read-only data, the ELF and program headers among
// them), less
// - the ranges of its notes, since a build id may be rewritten;
// - the ELF header's fields that locate the section headers, which strip
//   rewrites;
// - the four CRC bytes of the first stamp record among them.
// What strip removes (section headers, symbol tables, debug information,
// the compiler's notes) lies outside the loadable segments, and writable
// data is not covered: a stripped program keeps its stamp, while a changed
// byte of its code or of a read-only text does not.
struct StampScan {
  // Opened and read as far as needed (the running program: its covered
  // segments may all be read); when false, nothing else is known.
  bool readable = false;
  // ELF64 headers in this machine's byte order, and every covered byte
  // within the file.
  bool wellFormed = false;
  // Stamp records (marker and CRC bytes) found within the covered bytes.
  std::size_t records = 0;
  // The covered bytes end within the first record's CRC bytes.
  bool recordCut = false;
  // Where the first record's CRC bytes lie in the file, and what they hold.
  std::uint64_t crcOffset = 0;
  std::uint32_t storedCrc = 0;
  // The CRC-32 of the covered bytes.
  std::uint32_t crc = 0;
};

// Reads the program file open at `fd` from its start, piece by piece
// through `buffer` (any size from one byte up), so that the memory it
// takes does not grow with the file.
StampScan ScanProgramFile(int fd, std::span<char> buffer);

enum class SelfCheckResult {
  kIntact,      // read; the stamp is there and matches
  kDamaged,     // read; no ELF program, or the stamp is missing, cut short or does not match
  kUnreadable,  // could not be opened or read, so nothing is known about it
};

// What a scan says of the program scanned: whether it was read, and
// whether the stamp record it holds is there, whole and matches.
SelfCheckResult JudgeStamp(const StampScan& scan);

// The same scan over the running program as loaded: its program headers,
// as the C library lists them, say where each file offset of the
// read-only segments lies in memory. Needs no file, no /proc and no
// buffer; offsets in the scan are file offsets.
StampScan ScanRunningProgram();

// Checks the running program as loaded against the stamp record it holds.
SelfCheckResult CheckRunningProgram();

// Stamps the linked program at `path`, as the build does after linking:
// writes into its one stamp record the CRC-32 of the bytes the stamp
// covers. Nothing when it did; else the message that says why not: the
// file cannot be read or written, is no ELF64 program of this machine, or
// holds no record or more than one within the covered bytes.
std::optional<std::string> StampProgramFile(const char* path);

}  // namespace wordkit
