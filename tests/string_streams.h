// Byte streams over strings, for the tests and the fuzz targets: a source
// that reads a string, and a sink that collects what is written, up to a
// capacity like a disk that fills up.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "base/stream.h"

namespace wordkit {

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
