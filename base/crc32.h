// CRC-32, the polynomial of zip and PNG: the stamp of the program file and
// the fingerprint of a loaded dictionary.
#pragma once

#include <cstdint>
#include <string_view>

namespace wordkit {

// The CRC-32 of `data`, continuing from `crc` (0 to start). Long data is
// folded sixteen bytes at a time with carry-less multiplication where the
// processor has it, sixty-four at a time where it has that for 512-bit
// registers; the rest is taken through tables.
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

// The same through the tables alone, on every processor; the folding is
// checked against it.
std::uint32_t Crc32ByTables(std::string_view data, std::uint32_t crc = 0);

}  // namespace wordkit
