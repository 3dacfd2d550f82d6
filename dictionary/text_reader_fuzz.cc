// Feeds arbitrary bytes through the text-file reader, handed out in pieces of
// varying size, and compares every line with a plain reading of the whole
// input by the same line rules. Each input is read through ReadLine, through
// ReadLineView, and through the two in turn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/text_file.h"
#include "tests/text_lines.h"

namespace {

using wordkit::ByteSource;
using wordkit::FileResult;
using wordkit::TextReader;

// Hands out the input in pieces whose sizes come from `steps`.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string_view data, std::string_view steps) : data_(data), steps_(steps) {}
  long Read(char* buffer, std::size_t n, int&) override {
    std::size_t step =
        steps_.empty() ? n : static_cast<unsigned char>(steps_[next_++ % steps_.size()]) * 37 + 1;
    std::size_t count = std::min({n, step, data_.size()});
    data_.copy(buffer, count);
    data_.remove_prefix(count);
    return static_cast<long>(count);
  }

 private:
  std::string_view data_;
  std::string_view steps_;
  std::size_t next_ = 0;
};

// The lines of `data`, kept whole: each ends at a CR or an LF, and an LF
// right after a CR belongs to that CR.
std::vector<std::string> PlainLines(std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  while (!data.empty()) {
    std::size_t end = data.find_first_of("\r\n");
    lines.emplace_back(data.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool cr = data[end] == '\r';
    data.remove_prefix(end + 1);
    if (cr && !data.empty() && data.front() == '\n') data.remove_prefix(1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  // The first bytes choose the read sizes, the rest is the file.
  std::size_t stepCount = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 8;
  stepCount = std::min(stepCount, input.size() - std::min<std::size_t>(1, input.size()));
  std::string_view steps = input.substr(std::min<std::size_t>(1, input.size()), stepCount);
  std::string_view data = input.substr(std::min(input.size(), 1 + stepCount));

  const std::vector<std::string> expected = PlainLines(data);
  for (std::size_t maxChars :
       {std::size_t{0}, std::size_t{16}, std::size_t{255}, std::size_t{5000}}) {
    for (int reading = 0; reading < 3; ++reading) {
      PieceSource source(data, steps);
      TextReader reader(source);
      std::size_t count = 0;
      std::string copy;
      while (!reader.AtEnd()) {
        // Every line takes at least one byte, so reading ends.
        if (count >= expected.size() || count > data.size()) std::abort();
        // 0: copies only, 1: views only, 2: the two in turn.
        std::string_view line;
        if (reading == 0 || (reading == 2 && count % 2 == 0)) {
          if (!reader.ReadLine(maxChars, copy)) std::abort();
          line = copy;
        } else {
          const FileResult<std::string_view> view = reader.ReadLineView(maxChars);
          if (!view) std::abort();
          line = *view;
        }
        if (line.size() > maxChars) std::abort();
        if (line.find_first_of("\r\n\x1a") != std::string::npos) std::abort();
        if (line != std::string_view(expected[count]).substr(0, maxChars)) std::abort();
        ++count;
      }
      if (count != expected.size()) std::abort();
      const FileResult<std::string> last = ReadLineCopy(reader, maxChars);
      if (!last || !last->empty()) std::abort();
    }
  }
  return 0;
}
