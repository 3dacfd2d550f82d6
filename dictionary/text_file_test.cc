#include "dictionary/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/string_streams.h"
#include "tests/text_lines.h"

namespace wordkit {
namespace {

// Hands out its text a few bytes per read, as a pipe or a device may.
class TrickleSource : public ByteSource {
 public:
  TrickleSource(std::string data, std::size_t step) : data_(std::move(data)), step_(step) {}
  long Read(char* buffer, std::size_t n, int&) override {
    std::size_t count = std::min({n, step_, data_.size() - at_});
    data_.copy(buffer, count, at_);
    at_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string data_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// `length` bytes of 'a' without a line end, then `tail`; nothing is held in
// memory but the tail.
class LongLineSource : public ByteSource {
 public:
  LongLineSource(std::size_t length, std::string tail) : left_(length), tail_(std::move(tail)) {}
  long Read(char* buffer, std::size_t n, int&) override {
    if (left_ > 0) {
      std::size_t count = std::min(n, left_);
      std::memset(buffer, 'a', count);
      left_ -= count;
      return static_cast<long>(count);
    }
    std::size_t count = std::min(n, tail_.size() - tailAt_);
    tail_.copy(buffer, count, tailAt_);
    tailAt_ += count;
    return static_cast<long>(count);
  }

 private:
  std::size_t left_;
  std::string tail_;
  std::size_t tailAt_ = 0;
};

// Gives `data` and then fails with `error`.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::string data, int error) : data_(std::move(data)), error_(error) {}
  long Read(char* buffer, std::size_t n, int& error) override {
    if (data_.empty()) {
      error = error_;
      return -1;
    }
    std::size_t count = std::min(n, data_.size());
    data_.copy(buffer, count);
    data_.erase(0, count);
    return static_cast<long>(count);
  }

 private:
  std::string data_;
  int error_;
};

// How a test reads its lines: the copying ReadLine, the ReadLineView that
// hands out lines where they stand in the buffer, or the two in turn.
enum class Reading { kCopies, kViews, kAlternating };
constexpr Reading kReadings[] = {Reading::kCopies, Reading::kViews, Reading::kAlternating};

std::string Name(Reading reading) {
  switch (reading) {
    case Reading::kCopies:
      return "ReadLine";
    case Reading::kViews:
      return "ReadLineView";
    case Reading::kAlternating:
      return "ReadLine and ReadLineView in turn";
  }
  return "";
}

std::vector<std::string> ReadAll(ByteSource& source, std::size_t maxChars,
                                 Reading reading = Reading::kCopies) {
  TextReader reader(source);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    const bool view =
        reading == Reading::kViews || (reading == Reading::kAlternating && lines.size() % 2 == 1);
    if (view)
      lines.emplace_back(*reader.ReadLineView(maxChars));
    else
      lines.push_back(*ReadLineCopy(reader, maxChars));
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextReaderTest, LineEnds) {
  const std::string x4095(4095, 'x');
  const std::string x4096(4096, 'x');
  const std::string y5000(5000, 'y');
  struct Case {
    std::string data;
    std::size_t maxChars;
    Lines lines;
  } cases[] = {
      {"", 255, {}},                              // an empty file holds no line
      {"car\r\ncard\r\n", 255, {"car", "card"}},  // CR LF
      {"car\rcard\r", 255, {"car", "card"}},      // CR alone
      {"car\ncard\n", 255, {"car", "card"}},      // LF alone
      {"car\r\ncard", 255, {"car", "card"}},      // last line without a line end
      {"car\ncard", 255, {"car", "card"}},        // the same after an LF
      {"car\r\ncard\nbee\rcat\r\n", 255, {"car", "card", "bee", "cat"}},  // all three mixed
      {"a\n\r\nb", 255, {"a", "", "b"}},                   // LF, then CR LF of an empty line
      {"a\n\rb", 255, {"a", "", "b"}},                     // LF CR is two line ends
      {"car\r\n\ncard\r\n", 255, {"car", "", "card"}},     // only one LF belongs to the CR
      {"car\r\r\n", 255, {"car", ""}},                     // an empty line
      {"\r\n\r\n", 255, {"", ""}},                         // two empty lines
      {"\n\n", 255, {"", ""}},                             // two empty lines, LF alone
      {"car\r\n\x1a", 255, {"car"}},                       // Ctrl-Z after the last line end
      {"car\ncard\n\x1a", 255, {"car", "card"}},           // the same after LF lines
      {"car\r\x1a\n", 255, {"car"}},                       // skipping stops at Ctrl-Z
      {"car\n\x1a\n", 255, {"car"}},                       // an LF after Ctrl-Z is never read
      {"car\r\nca\x1ard\r\nbee\r\n", 255, {"car", "ca"}},  // Ctrl-Z inside a line ends it all
      {"car\nca\x1ard\nbee\n", 255, {"car", "ca"}},        // the same with LF lines
      {"\x1a"
       "car\r\n",
       255,
       {}},  // Ctrl-Z first: no line
      {"abcdefghijklmnopqrst\r\nbee\r\n", 16, {"abcdefghijklmnop", "bee"}},  // cut, rest skipped
      {"abcdefghijklmnopqrst\nbee\n", 16, {"abcdefghijklmnop", "bee"}},      // the same, LF
      {"abcdefghijklmnopqrst\rbee", 20, {"abcdefghijklmnopqrst", "bee"}},    // exactly maxChars
      {"abcdefghijklmnopq\x1arst\r\nbee\r\n",
       16,
       {"abcdefghijklmnop"}},                           // Ctrl-Z in the skipped rest
      {"abc\r\n", 0, {""}},                             // nothing kept, line still consumed
      {"abc\ndef\n", 0, {"", ""}},                      // the same, LF
      {x4095 + "\r\nbee\r\n", 5000, {x4095, "bee"}},    // CR ends a buffer, LF starts the next
      {x4095 + "\r\n\nbee", 5000, {x4095, "", "bee"}},  // ... and a lone LF follows
      {x4095 + "\nbee\n", 5000, {x4095, "bee"}},        // LF is the last byte of a buffer
      {x4096 + "\nbee\n", 5000, {x4096, "bee"}},        // LF is the first byte of a buffer
      {x4096 + "\rbee\n", 5000, {x4096, "bee"}},        // CR alone starts a buffer
      {x4095 + "\r\x1a", 5000, {x4095}},                // Ctrl-Z at the start of a buffer
      {y5000 + "\r\nbee", 255, {std::string(255, 'y'), "bee"}},  // longer than the buffer, cut
      {y5000 + "\nbee", 255, {std::string(255, 'y'), "bee"}},    // the same, LF
      {y5000 + "\r\nbee", 9000, {y5000, "bee"}},                 // longer than the buffer, whole
      {y5000 + "\nbee", 9000, {y5000, "bee"}},                   // the same, LF
  };
  for (const Case& c : cases) {
    std::string shown = ::testing::PrintToString(c.data.substr(0, 40));
    for (Reading reading : kReadings) {
      SCOPED_TRACE(shown + " through " + Name(reading));
      StringSource whole(c.data);
      EXPECT_EQ(ReadAll(whole, c.maxChars, reading), c.lines);
      // The same bytes in small pieces must read the same.
      for (std::size_t step : {1, 3}) {
        TrickleSource trickle(c.data, step);
        EXPECT_EQ(ReadAll(trickle, c.maxChars, reading), c.lines) << "in steps of " << step;
      }
    }
  }
}

TEST(TextReaderTest, ManyShortLinesInEveryLineEnd) {
  // Lines of 0 to 20 characters fill many buffers, so that line ends of
  // each kind fall at every offset of the eight-byte test and at buffer
  // boundaries; the line end of each line is CR LF, LF or CR in turn.
  Lines words;
  std::string data;
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    words.push_back(std::string(static_cast<std::size_t>(i * 7 % 21), 'a' + i % 26));
    data += words.back() + ends[i % 3];
  }
  for (Reading reading : kReadings) {
    StringSource source(data);
    EXPECT_EQ(ReadAll(source, 255, reading), words) << Name(reading);
  }
}

TEST(TextReaderTest, ReadLineAtEndGivesEmptyLine) {
  StringSource source(
      "bee\r\n\x1a"
      "cat\r\n");
  TextReader reader(source);
  EXPECT_EQ(*ReadLineCopy(reader, 255), "bee");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(*ReadLineCopy(reader, 255), "");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReaderTest, HugeLineReadsInConstantMemory) {
  // 200 MB without a carriage return: only 255 characters may be stored.
  LongLineSource source(200u << 20, "\r\nbee\r\n");
  TextReader reader(source);
  std::string line;
  EXPECT_TRUE(reader.ReadLine(255, line));
  EXPECT_EQ(line, std::string(255, 'a'));
  EXPECT_LT(line.capacity(), 4096u);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(*ReadLineCopy(reader, 255), "bee");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReaderTest, AReadErrorIsGivenBackInPlaceOfTheLineAndStays) {
  struct Case {
    std::string data;
    int linesBefore;
  } cases[] = {
      {"", 0},           // at the first read
      {"bee\r\n", 1},    // at AtEnd after a line
      {"bee\r\nca", 1},  // inside a line: its start is not given as a line
      {"bee\r", 0},      // looking for the LF of a CR LF: the line is lost
  };
  for (const Case& c : cases) {
    for (Reading reading : {Reading::kCopies, Reading::kViews}) {
      FailingSource source(c.data, 5);
      TextReader reader(source);
      int lines = 0;
      bool failed = false;
      while (!reader.AtEnd()) {
        std::string text;
        if (reading == Reading::kViews) {
          const FileResult<std::string_view> line = reader.ReadLineView(255);
          failed = !line;
          if (line) text = *line;
        } else {
          const FileResult<std::string> line = ReadLineCopy(reader, 255);
          failed = !line;
          if (line) text = *line;
        }
        if (failed) break;
        EXPECT_EQ(text, "bee") << c.data;
        ++lines;
      }
      EXPECT_EQ(lines, c.linesBefore) << c.data << ", " << Name(reading);
      // Whether the failure showed at a read or at AtEnd, the reader holds
      // it and every read after gives it again.
      EXPECT_TRUE(reader.Failed()) << c.data;
      EXPECT_EQ(reader.Error().hostError, 5) << c.data;
      EXPECT_TRUE(reader.AtEnd()) << c.data;
      const FileResult<std::string> again = ReadLineCopy(reader, 255);
      ASSERT_FALSE(again) << c.data;
      EXPECT_EQ(again.Error().hostError, 5) << c.data;
    }
  }
}

// A sink that fails with an error number instead of filling up.
class ErrorSink : public ByteSink {
 public:
  long Write(const char*, std::size_t, int& error) override {
    error = EIO;
    return -1;
  }
};

TEST(TextWriterTest, WritesLinesWithCrLfOnFlush) {
  StringSink sink;
  TextWriter writer(sink);
  EXPECT_TRUE(writer.WriteLine("car"));
  EXPECT_TRUE(writer.WriteLine(""));
  EXPECT_TRUE(writer.WriteLine("card"));
  EXPECT_EQ(sink.text, "");  // still in the buffer
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.text, "car\r\n\r\ncard\r\n");
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.text, "car\r\n\r\ncard\r\n");
  EXPECT_EQ(writer.Error().hostError, 0);
  EXPECT_EQ(writer.Error().hostError, 0);
}

TEST(TextWriterTest, NothingWrittenGivesEmptyFile) {
  StringSink sink;
  TextWriter writer(sink);
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.text, "");
}

TEST(TextWriterTest, LineLongerThanTheBuffer) {
  StringSink sink;
  TextWriter writer(sink);
  const std::string line(10000, 'q');
  EXPECT_TRUE(writer.WriteLine(line));
  EXPECT_EQ(sink.text.size(), 8192u);  // two full buffers went out at once
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.text, line + "\r\n");
}

TEST(TextWriterTest, DiskFullShowsWhenABufferIsEmptied) {
  // 1000 lines of 8 letters and CR LF: 10000 bytes. Buffers fill during
  // line 410 (byte 4096) and line 820 (byte 8192); the last 1808 bytes go
  // out at the flush.
  struct Case {
    std::size_t capacity;
    int failingLine;  // 0: every line was taken
    bool flushOk;
  } cases[] = {
      {0, 410, false},     // nothing fits: the first buffer fails
      {4095, 410, false},  // one byte short in the first buffer
      {4096, 820, false},  // the second buffer fails
      {8191, 820, false},  //
      {8192, 0, false},    // the last part fails at the flush
      {9999, 0, false},    // one byte short at the flush
      {10000, 0, true},    // exactly enough
  };
  std::string expected;
  for (int i = 1; i <= 1000; ++i) expected += "word" + std::to_string(1000 + i) + "\r\n";
  for (const Case& c : cases) {
    StringSink sink(c.capacity);
    TextWriter writer(sink);
    int failingLine = 0;
    for (int i = 1; i <= 1000; ++i) {
      bool ok = static_cast<bool>(writer.WriteLine("word" + std::to_string(1000 + i)));
      if (!ok && failingLine == 0) failingLine = i;
      // Once failed, every later write fails too.
      EXPECT_EQ(ok, failingLine == 0) << "capacity " << c.capacity << " line " << i;
    }
    EXPECT_EQ(failingLine, c.failingLine) << "capacity " << c.capacity;
    EXPECT_EQ(static_cast<bool>(writer.Flush()), c.flushOk) << "capacity " << c.capacity;
    EXPECT_EQ(writer.Error().hostError != 0, !c.flushOk) << "capacity " << c.capacity;
    EXPECT_EQ(writer.Error().hostError, c.flushOk ? 0 : ENOSPC) << "capacity " << c.capacity;
    EXPECT_EQ(sink.text, expected.substr(0, c.capacity)) << "capacity " << c.capacity;
  }
}

TEST(TextWriterTest, AFullBufferGoesOutOnlyOnceAByteFollowsIt) {
  StringSink sink;
  TextWriter writer(sink, 10);
  EXPECT_TRUE(writer.WriteLine("abcdefgh"));  // exactly the buffer
  EXPECT_EQ(sink.text, "");
  EXPECT_TRUE(writer.WriteLine("i"));
  EXPECT_EQ(sink.text, "abcdefgh\r\n");
  EXPECT_TRUE(writer.Flush());
  EXPECT_EQ(sink.text, "abcdefgh\r\ni\r\n");
}

TEST(TextWriterTest, AFailureIsPlacedAsBuffersOf4096BytesWouldPlaceIt) {
  // Lines of 8 letters and CR LF, written through buffers of several
  // multiples of 4096 bytes onto a disk that takes `room` bytes, then
  // flushed. The answer depends only on the file and the room: a failure is
  // before the last piece of 4096 bytes when a byte before that piece did
  // not fit.
  struct Case {
    std::size_t lines;
    std::size_t room;
    bool beforeLastPiece;
  } cases[] = {
      {2100, 16384, true},   // 21000 bytes: the fifth piece is whole, the sixth the last
      {3000, 16384, true},   // 30000 bytes
      {6000, 16384, true},   // 60000 bytes
      {2048, 16384, false},  // 20480 bytes: the failure starts the last piece
      {1800, 16384, false},  // 18000 bytes: the failure lies in the last piece
      {1639, 16384, false},  // 16390 bytes: six bytes of the last piece fail
      {1638, 16376, false},  // 16380 bytes, four short: the last piece again
      {1000, 0, true},       // 10000 bytes, nothing fits
      {400, 0, false},       // 4000 bytes, all in the one piece
  };
  for (const Case& c : cases) {
    for (std::size_t bufferSize : {kTextBufferSize, 3 * kTextBufferSize, 16 * kTextBufferSize}) {
      SCOPED_TRACE(std::to_string(c.lines) + " lines, room " + std::to_string(c.room) +
                   ", buffers of " + std::to_string(bufferSize));
      StringSink sink(c.room);
      TextWriter writer(sink, bufferSize);
      bool written = true;
      for (std::size_t i = 0; i < c.lines && written; ++i)
        written = static_cast<bool>(writer.WriteLine("word" + std::to_string(1000 + i % 9000)));
      written = written && static_cast<bool>(writer.Flush());
      EXPECT_FALSE(written);
      EXPECT_EQ(writer.FailedBeforeLastPiece(), c.beforeLastPiece);
    }
  }
}

TEST(TextWriterTest, SinkErrorIsKept) {
  ErrorSink sink;
  TextWriter writer(sink);
  EXPECT_TRUE(writer.WriteLine("bee"));  // only buffered
  EXPECT_FALSE(writer.Flush());
  EXPECT_EQ(writer.Error().hostError, EIO);
  EXPECT_FALSE(writer.WriteLine("cat"));
  EXPECT_FALSE(writer.Flush());
  EXPECT_EQ(writer.Error().hostError, EIO);
}

TEST(TextFileTest, WrittenFileReadsBackUnchanged) {
  Lines words;
  for (int i = 0; i < 3000; ++i)
    words.push_back("w" + std::string(static_cast<std::size_t>(i % 16), 'a' + i % 26));
  StringSink sink;
  TextWriter writer(sink);
  for (const std::string& word : words) ASSERT_TRUE(writer.WriteLine(word));
  ASSERT_TRUE(writer.Flush());
  StringSource source(sink.text);
  EXPECT_EQ(ReadAll(source, 255), words);
}

}  // namespace
}  // namespace wordkit
