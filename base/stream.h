// Byte streams under the text-file reader and writer. The host's files and
// devices implement them; tests use strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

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

// In-memory streams for tests.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data) : data_(std::move(data)) {}
  long Read(char* buffer, std::size_t n, int&) override {
    std::size_t count = std::min(n, data_.size() - at_);
    data_.copy(buffer, count, at_);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string data_;
  std::size_t at_ = 0;
};

class StringSink : public ByteSink {
 public:
  // Takes at most `capacity` bytes in all, like a disk that fills up.
  explicit StringSink(std::size_t capacity = std::string::npos) : capacity_(capacity) {}
  long Write(const char* data, std::size_t n, int&) override {
    std::size_t count = std::min(n, capacity_ - std::min(capacity_, text.size()));
    text.append(data, count);
    return static_cast<long>(count);
  }
  std::string text;

 private:
  std::size_t capacity_;
};

}  // namespace wordkit
