// The start-up check that the program file is unaltered: after linking, the
// build stamps each program with a CRC-32 of its own bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wordkit {

// CRC-32 (the polynomial of zip and PNG), continuing from `crc`.
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

enum class SelfCheckResult {
  kIntact,      // read whole; the stamp is there and matches
  kDamaged,     // read whole; the stamp is missing, cut short or does not match
  kUnreadable,  // could not be opened or read, so nothing is known about it
};

// Checks the file at `path` against the stamp record it holds, reading it
// piece by piece through `buffer` (any size from one byte up).
SelfCheckResult CheckStampedFile(const char* path, std::span<char> buffer);

// Checks the running program's own file.
SelfCheckResult CheckProgramFile();

// Stamps the linked program at `path`, as the build does after linking:
// writes into its one stamp record the CRC-32 of the whole file with the
// record's four CRC bytes as zero. Returns false with a message in `error`
// when the file cannot be read or written, or holds no record or more than
// one.
bool StampProgramFile(const char* path, std::string& error);

}  // namespace wordkit
