// Byte streams under the text-file reader and writer. The host's files and
// devices implement them.
#pragma once

#include <cstddef>

namespace wordkit {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `n` bytes into `buffer`: the count, 0 at the end, or -1 with
  // the operating system's error number in `error`.
  virtual long Read(char* buffer, std::size_t n, int& error) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes up to `n` bytes: the count taken (fewer than `n` when the disk is
  // full), or -1 with the operating system's error number in `error`.
  virtual long Write(const char* data, std::size_t n, int& error) = 0;
};

}  // namespace wordkit
