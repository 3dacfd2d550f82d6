#include "dictionary/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wordkit {

TextReader::TextReader(ByteSource& source, std::size_t bufferSize)
    : source_(source),
      capacity_(bufferSize),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

bool TextReader::Fill() {
  if (at_ < size_) return true;
  // Once the source said it has ended it is not asked again: a device may
  // have more to give, but the file has ended for this reader. Nor is it
  // asked after it failed.
  if (physicalEnd_ || failed_) return false;
  at_ = 0;
  size_ = 0;
  int error = 0;
  long count = source_.Read(buffer_.get(), capacity_, error);
  if (count < 0) {
    failed_ = true;
    error_ = HostFailure(error);
    return false;
  }
  if (count == 0) {
    physicalEnd_ = true;
    return false;
  }
  size_ = static_cast<std::size_t>(count);
  // Where the text of this buffer ends: at its first Ctrl-Z, if any. Lines
  // then need only look for their CR or LF.
  const void* eof = std::memchr(buffer_.get(), kEndOfFile, size_);
  textEnd_ = eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - buffer_.get()) : size_;
  return true;
}

FileResult<> TextReader::ReadLine(std::size_t maxChars, std::string& line) {
  line.clear();
  while (Fill()) {
    const char* from = buffer_.get() + at_;
    const std::size_t available = textEnd_ - at_;
    const std::size_t span = FindLineEnd(from, available);
    if (line.size() < maxChars) line.append(from, std::min(span, maxChars - line.size()));
    at_ += span;

    if (span < available) {
      const char end = buffer_[at_++];
      // The LF of a CR LF may be the first byte of the next buffer.
      if (end == kCarriageReturn && Fill() && buffer_[at_] == kLineFeed) ++at_;
      break;
    }
    // Ctrl-Z: the line ends in front of it and it stays unread, so that
    // AtEnd reports the end from now on.
    if (textEnd_ < size_) break;
  }
  if (failed_) return error_;
  return {};
}

FileResult<std::string_view> TextReader::ReadLineViewAcrossBuffers(std::size_t maxChars) {
  // A line that ends at a Ctrl-Z inside the buffer is still there whole.
  if (at_ < size_ && textEnd_ < size_ &&
      FindLineEnd(buffer_.get() + at_, textEnd_ - at_) == textEnd_ - at_) {
    const char* from = buffer_.get() + at_;
    const std::size_t available = textEnd_ - at_;
    at_ = textEnd_;
    return std::string_view(from, std::min(available, maxChars));
  }
  if (FileResult<> read = ReadLine(maxChars, line_); !read) return read.Error();
  return std::string_view(line_);
}

TextWriter::TextWriter(ByteSink& sink, std::size_t bufferSize)
    : sink_(sink),
      capacity_(bufferSize),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

bool TextWriter::Drain(std::size_t following) {
  if (failed_) return false;
  if (used_ == 0) return true;
  int error = 0;
  const long count = sink_.Write(buffer_.get(), used_, error);
  if (count < 0 || static_cast<std::size_t>(count) < used_) {
    failed_ = true;
    error_ = HostFailure(count < 0 ? error : ENOSPC);
    failedAt_ = drained_ + static_cast<std::uint64_t>(count < 0 ? 0 : count);
    failedLength_ = drained_ + used_ + following;
    return false;
  }
  drained_ += used_;
  used_ = 0;
  return true;
}

FileResult<> TextWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (failed_) return error_;
    // A full buffer goes on only once a byte is to follow it, so that the
    // file's last buffer always goes out at Flush.
    if (used_ == capacity_ && !Drain(bytes.size())) return error_;
    std::size_t count = std::min(bytes.size(), capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), count);
    used_ += count;
    bytes.remove_prefix(count);
  }
  if (failed_) return error_;
  return {};
}

bool TextWriter::FailedBeforeLastPiece() const {
  if (!failed_ || failedLength_ == 0) return false;
  const std::uint64_t lastPiece = (failedLength_ - 1) / kTextBufferSize * kTextBufferSize;
  return failedAt_ < lastPiece;
}

FileResult<> TextWriter::WriteLineFillingBuffer(std::string_view text) {
  static constexpr char kLineEnd[] = {TextReader::kCarriageReturn, TextReader::kLineFeed};
  if (FileResult<> written = Write(text); !written) return written;
  return Write(std::string_view(kLineEnd, 2));
}

FileResult<> TextWriter::Flush() {
  if (!Drain()) return error_;
  return {};
}

}  // namespace wordkit
