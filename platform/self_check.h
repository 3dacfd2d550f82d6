// The start-up check that the program file is unaltered: after linking, the
// build stamps each program with a CRC-32 of its own bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace wordkit {

// CRC-32 (the polynomial of zip and PNG), continuing from `crc`.
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

// True when the running program's file matches its stamp.
bool SelfCheckPasses();

}  // namespace wordkit
