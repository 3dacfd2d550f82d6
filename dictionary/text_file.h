// Reading and writing text files line by line through a buffer of 4096
// bytes, or of a size the caller chooses.
//
// A line ends at a carriage return (13) or at a line feed (10); a line feed
// right after a carriage return belongs to that line end, so files with
// CR LF, with CR alone and with LF alone all read line by line, and
// "a" LF CR LF "b" is the three lines "a", "" and "b". The file ends at its
// physical end or at the first Ctrl-Z (26), whatever follows that is never
// read. Lines are written with CR LF.
//
// Neither the reader nor the writer reports a failure of the file: each
// gives it back as the drive does, for its caller to report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/stream.h"
#include "drive/file_result.h"

namespace wordkit {

inline constexpr std::size_t kTextBufferSize = 4096;

class TextReader {
 public:
  explicit TextReader(ByteSource& source, std::size_t bufferSize = kTextBufferSize);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // True at the physical end of the file, when the next byte is Ctrl-Z, or
  // once a read of the source has failed: Failed tells which.
  bool AtEnd() {
    if (at_ >= size_ && !Fill()) return true;
    return buffer_[at_] == kEndOfFile;
  }

  // Reads the next line into `line`, reusing its storage, and moves to the
  // start of the one after it. At most `maxChars` characters are kept; the
  // rest of the line is skipped without being stored, so a line of any
  // length reads in constant memory. At the end of the file the line is
  // empty. When a read of the source fails,
  // the line is lost and the failure given back, at this read and every
  // one after it.
  FileResult<> ReadLine(std::size_t maxChars, std::string& line);
  // The same line without a copy where it can be had: the view holds until
  // the next read of this reader.
  FileResult<std::string_view> ReadLineView(std::size_t maxChars) {
    // The usual case, kept inline: the line, its line end and the byte after
    // it lie inside the buffer, so it can be handed out where it stands. The
    // byte after tells whether a CR has its LF; at the end of the buffer that
    // LF may still come in the next one.
    if (at_ < size_) {
      const char* from = buffer_.get() + at_;
      const std::size_t available = textEnd_ - at_;
      const std::size_t span = FindLineEnd(from, available);
      if (span < available && at_ + span + 1 < size_) {
        const char end = from[span];
        at_ += span + 1;
        if (end == kCarriageReturn && buffer_[at_] == kLineFeed) ++at_;
        return std::string_view(from, span < maxChars ? span : maxChars);
      }
    }
    return ReadLineViewAcrossBuffers(maxChars);
  }

  // Whether a read of the source has failed, and why: the reader then
  // stands at its end.
  bool Failed() const { return failed_; }
  const FileError& Error() const { return error_; }

  // The next `count` bytes from the reading position, where the buffer
  // holds them all; null when it holds fewer. They are the file's bytes as
  // they stand, so a Ctrl-Z among them is the end of the text. For a
  // reader of its own of a common form of line: it looks at the bytes, and
  // when they start with such a line and its line end, Skips them.
  const char* Peek(std::size_t count) const {
    return size_ - at_ >= count ? buffer_.get() + at_ : nullptr;
  }
  // Moves on by `count` of the bytes that Peek gave, which must hold no
  // Ctrl-Z and end with a whole line end.
  void Skip(std::size_t count) { at_ += count; }

  static constexpr char kCarriageReturn = 13;
  static constexpr char kLineFeed = 10;
  static constexpr char kEndOfFile = 26;

 private:
  FileResult<std::string_view> ReadLineViewAcrossBuffers(std::size_t maxChars);

  // How many of the `count` bytes at `from` come before the first CR or LF;
  // `count` when there is neither. A file may use either line end, so both
  // are sought in one pass.
  static std::size_t FindLineEnd(const char* from, std::size_t count) {
    const char* end = std::find_if(from, from + count,
                                   [](char c) { return c == kCarriageReturn || c == kLineFeed; });
    return static_cast<std::size_t>(end - from);
  }
  // Makes sure a byte is buffered; false at the physical end, or when the
  // source failed.
  bool Fill();

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  // The end of the buffer's text: its first Ctrl-Z, or size_.
  std::size_t textEnd_ = 0;
  bool physicalEnd_ = false;
  bool failed_ = false;
  FileError error_;
  // The line that ReadLineView hands out when it is not in the buffer whole.
  std::string line_;
};

class TextWriter {
 public:
  explicit TextWriter(ByteSink& sink, std::size_t bufferSize = kTextBufferSize);
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Buffers `text` followed by CR LF. A full buffer goes to the sink once a
  // byte is to follow it, so a full disk shows at the line that overflows a
  // buffer, or at Flush for the last part: the last buffer of a file, full
  // or not, always goes out at Flush. Fails when this or an earlier write
  // failed.
  FileResult<> WriteLine(std::string_view text) {
    // The usual case, kept inline: the line fits without filling the buffer.
    if (!failed_ && used_ < capacity_ && text.size() + 2 < capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
      buffer_[used_++] = TextReader::kCarriageReturn;
      buffer_[used_++] = TextReader::kLineFeed;
      return {};
    }
    return WriteLineFillingBuffer(text);
  }
  // Room for `count` bytes at the end of the buffer, to be filled by the
  // caller and taken with Commit; null when this many would fill the
  // buffer, or a write failed: WriteLine then sends the buffer on at the
  // same line as ever.
  char* Room(std::size_t count) {
    return !failed_ && capacity_ - used_ > count ? buffer_.get() + used_ : nullptr;
  }
  // Takes the first `count` bytes of the last Room, at most as many as it
  // had.
  void Commit(std::size_t count) { used_ += count; }
  // Buffers `bytes` as they are, without a line end.
  FileResult<> Write(std::string_view bytes);
  // Hands what the buffer holds to the sink. Fails when this or an earlier
  // write failed. Nothing is written on destruction: whoever closes the file
  // flushes first.
  FileResult<> Flush();

  // Why the write failed: the sink's error number, or ENOSPC when the sink
  // took fewer bytes than it was handed. Both numbers 0 while nothing
  // failed.
  const FileError& Error() const { return error_; }

  // After a failure: whether the bytes that the sink did not take include
  // any before the last piece of kTextBufferSize bytes of the text handed
  // over, the pieces counted from the file's start. A writer with buffers
  // of that size shows such a failure at a write, and one inside the last
  // piece only as the file is closed; this tells the two apart as that
  // writer would, for any buffer of a multiple of that size.
  bool FailedBeforeLastPiece() const;

 private:
  FileResult<> WriteLineFillingBuffer(std::string_view text);
  // Hands the buffer to the sink; `following` bytes handed over are still
  // to come behind it.
  bool Drain(std::size_t following = 0);

  ByteSink& sink_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  // The bytes of the buffers that went to the sink before this one.
  std::uint64_t drained_ = 0;
  bool failed_ = false;
  FileError error_;
  // At a failure: where the first byte the sink did not take lies in the
  // file, and how long the text handed over was.
  std::uint64_t failedAt_ = 0;
  std::uint64_t failedLength_ = 0;
};

}  // namespace wordkit
