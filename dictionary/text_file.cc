#include "dictionary/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/program_end.h"

namespace wordkit {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfFile = 26;

}  // namespace

TextReader::TextReader(ByteSource& source, std::string_view fileName)
    : source_(source), fileName_(fileName) {}

bool TextReader::Fill() {
  if (at_ < size_) return true;
  // Once the source said it has ended it is not asked again: a device may
  // have more to give, but the file has ended for this reader.
  if (physicalEnd_) return false;
  at_ = 0;
  size_ = 0;
  int error = 0;
  long count = source_.Read(buffer_, TextBufferSize, error);
  if (count < 0) RunTimeError(error, fileName_);
  if (count == 0) {
    physicalEnd_ = true;
    return false;
  }
  size_ = static_cast<std::size_t>(count);
  return true;
}

bool TextReader::AtEnd() { return !Fill() || buffer_[at_] == kEndOfFile; }

std::string TextReader::ReadLine(std::size_t maxChars) {
  std::string line;
  ReadLine(maxChars, line);
  return line;
}

void TextReader::ReadLine(std::size_t maxChars, std::string& line) {
  line.clear();
  while (Fill()) {
    const char* from = buffer_ + at_;
    std::size_t available = size_ - at_;
    const void* cr = std::memchr(from, kCarriageReturn, available);
    std::size_t span =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - from) : available;
    const void* eof = std::memchr(from, kEndOfFile, span);
    if (eof) span = static_cast<std::size_t>(static_cast<const char*>(eof) - from);

    if (line.size() < maxChars) line.append(from, std::min(span, maxChars - line.size()));
    at_ += span;

    // Ctrl-Z: the line ends in front of it and it stays unread, so that
    // AtEnd reports the end from now on.
    if (eof) return;
    if (cr) {
      ++at_;
      if (Fill() && buffer_[at_] == kLineFeed) ++at_;
      return;
    }
  }
}

TextWriter::TextWriter(ByteSink& sink) : sink_(sink) {}

bool TextWriter::Drain() {
  if (failed_) return false;
  if (used_ == 0) return true;
  int error = 0;
  long count = sink_.Write(buffer_, used_, error);
  if (count < 0) {
    failed_ = true;
    error_ = error;
    return false;
  }
  if (static_cast<std::size_t>(count) < used_) {
    failed_ = true;
    error_ = ENOSPC;
    return false;
  }
  used_ = 0;
  return true;
}

bool TextWriter::WriteLine(std::string_view text) {
  static constexpr char kLineEnd[] = {kCarriageReturn, kLineFeed};
  for (std::string_view part : {text, std::string_view(kLineEnd, 2)}) {
    while (!part.empty()) {
      if (failed_) return false;
      std::size_t count = std::min(part.size(), TextBufferSize - used_);
      std::memcpy(buffer_ + used_, part.data(), count);
      used_ += count;
      part.remove_prefix(count);
      if (used_ == TextBufferSize && !Drain()) return false;
    }
  }
  return !failed_;
}

bool TextWriter::Flush() { return Drain(); }

}  // namespace wordkit
