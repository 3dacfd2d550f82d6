// Merges two dictionaries made from the fuzz data with MergeWords, whose
// clean words take the fast path, and with a plain model that applies the
// merge's rules one byte at a time, and checks that both give the same
// merged bytes, the same count, the same words shown (on the console or
// echoed, in their order) and the same fault. The dictionaries are mostly sorted words of a few
// letters, so that both inputs share many, spoiled here and there by
// capitals, blanks, long lines, Ctrl-Z, lone CR or LF and other bytes; the
// buffers are as small as one byte or as large as the merge's own, so that
// lines lie across their ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "merger/merge_dictionaries.h"

namespace {

using namespace wordkit;
using namespace wordkit::merger;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The words shown, in their order: "con " before each word written to the
// console, "new " before each new word echoed.
struct ShownWords : MergeSink {
  void ShowMergedWord(std::string_view word) override { shown.push_back("con " + TextLine(word)); }
  void ShowNewWord(std::string_view word) override { shown.push_back("new " + TextLine(word)); }
  std::vector<std::string> shown;
};

// How the run ended and what it left.
struct Outcome {
  std::string merged;  // what reached the disk
  std::vector<std::string> shown;
  std::int64_t count = 0;
  std::optional<MergeFault> fault;
  bool flushed = false;  // the last buffer went out
};

// The merge's rules, one byte at a time.
class PlainMerge {
 public:
  PlainMerge(std::string_view first, std::string_view second, bool toConsole, bool echo,
             std::size_t bufferSize, std::size_t capacity)
      : first_{first},
        second_{second},
        toConsole_(toConsole),
        echo_(echo && !toConsole),
        bufferSize_(bufferSize),
        capacity_(capacity) {}

  Outcome Run() {
    Outcome outcome;
    try {
      Merge();
    } catch (const MergeFault& fault) {
      outcome.fault = fault;
    }
    outcome.flushed = toConsole_ || Drain();
    outcome.merged = disk_;
    outcome.shown = shown_;
    outcome.count = count_;
    return outcome;
  }

 private:
  // A line ends at CR, CR LF or LF; the text ends at its end or at the
  // first Ctrl-Z; a line keeps 255 characters; trailing codes 0 to 32 go.
  struct PlainReader {
    bool Next(std::string& line) {
      if (at >= text.size() || text[at] == '\x1a') return false;
      line.clear();
      while (at < text.size() && text[at] != '\x1a') {
        const char c = text[at++];
        if (c == '\n') break;
        if (c == '\r') {
          if (at < text.size() && text[at] == '\n') ++at;
          break;
        }
        if (line.size() < 255) line += c;
      }
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.pop_back();
      return true;
    }
    std::string_view text;
    std::size_t at = 0;
  };

  void Merge() {
    std::string a, b;
    bool haveA = first_.Next(a);
    bool haveB = second_.Next(b);
    while (haveA || haveB) {
      const int order = !haveB ? -1 : !haveA ? 1 : a.compare(b);
      if (order < 0) {
        Write(a, MergeInput::kFirst);
        haveA = first_.Next(a);
      } else if (order == 0) {
        haveB = second_.Next(b);
      } else {
        Write(b, MergeInput::kSecond);
        haveB = second_.Next(b);
      }
    }
  }

  void Write(std::string word, MergeInput input) {
    for (char& c : word)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    MergeFault fault;
    fault.word = word;
    fault.input = input;
    if (!(word > previous_)) {
      fault.kind = MergeFault::Kind::kOrderError;
      fault.previousWord = previous_;
      throw fault;
    }
    if (word.size() > 16) return;
    for (char c : word) {
      if (c < 'a' || c > 'z') {
        fault.kind = MergeFault::Kind::kBadCharacter;
        fault.badCharacter = c;
        throw fault;
      }
    }
    if (toConsole_) {
      shown_.push_back("con " + word);
    } else if (!Put(word) || !Put("\r\n")) {
      fault.kind = MergeFault::Kind::kWriteFailed;
      throw fault;
    }
    if (echo_ && input == MergeInput::kSecond) shown_.push_back("new " + word);
    previous_ = word;
    ++count_;
  }

  // The buffer goes to the disk whenever it is full; the disk takes what
  // fits, and a write that it cuts short fails this and every later one.
  bool Put(std::string_view bytes) {
    for (char c : bytes) {
      if (failed_) return false;
      buffer_ += c;
      if (buffer_.size() == bufferSize_) Drain();
    }
    return !failed_;
  }
  bool Drain() {
    if (failed_) return false;
    const std::size_t room = capacity_ - std::min(capacity_, disk_.size());
    disk_.append(buffer_, 0, std::min(room, buffer_.size()));
    failed_ = room < buffer_.size();
    buffer_.clear();
    return !failed_;
  }

  PlainReader first_;
  PlainReader second_;
  const bool toConsole_;
  const bool echo_;
  const std::size_t bufferSize_;
  const std::size_t capacity_;
  std::string previous_;
  std::vector<std::string> shown_;
  std::int64_t count_ = 0;
  std::string buffer_;
  std::string disk_;
  bool failed_ = false;
};

Outcome RunMergeWords(const std::string& first, const std::string& second, bool toConsole,
                      bool echo, std::size_t readBuffer, std::size_t writeBuffer,
                      std::size_t capacity) {
  StringSource firstSource(first);
  StringSource secondSource(second);
  StringSink sink(capacity);
  TextReader firstReader(firstSource, "first", readBuffer);
  TextReader secondReader(secondSource, "second", readBuffer);
  TextWriter writer(sink, writeBuffer);
  ShownWords shown;
  MergeStreams merge(firstReader, secondReader, toConsole ? nullptr : &writer, echo, shown);
  const MergeOutcome merged = MergeWords(merge);
  Outcome outcome;
  outcome.fault = merged.fault;
  outcome.count = merged.MergedWordCount;
  outcome.flushed = toConsole || writer.Flush();
  outcome.merged = sink.text;
  outcome.shown = shown.shown;
  return outcome;
}

// A dictionary of up to 64 lines: sorted words of one to 18 of the letters
// a to d, half of them 16 long, each line now and then spoiled, each ended
// by CR LF or now and then otherwise.
std::string MakeDictionary(FuzzedDataProvider& data) {
  std::vector<std::string> words(data.ConsumeIntegralInRange<std::size_t>(0, 64));
  for (std::string& word : words) {
    // The longest clean words most often: they fill the fast path's span.
    word.resize(data.ConsumeBool()
                    ? MaxWordLength
                    : data.ConsumeIntegralInRange<std::size_t>(1, MaxWordLength + 2));
    for (char& c : word) c = static_cast<char>('a' + data.ConsumeIntegralInRange(0, 3));
  }
  std::sort(words.begin(), words.end());
  if (data.ConsumeBool()) words.erase(std::unique(words.begin(), words.end()), words.end());

  static constexpr char kOddBytes[] = {'A',  'Z',  '0',  '-',    '\'',   '`',    '{',
                                       '@',  '[',  ' ',  '\x01', '\x1a', '\x7f', '\x82',
                                       '\0', '\t', '\r', '\n',   '\xff', '\xa0'};
  std::string text;
  for (std::string& word : words) {
    switch (data.ConsumeIntegralInRange(0, 15)) {
      case 0:  // a capital
        word[data.ConsumeIntegralInRange<std::size_t>(0, word.size() - 1)] -= 'a' - 'A';
        break;
      case 1:  // trailing blanks and control characters, which are trimmed
        word += data.PickValueInArray<std::string_view>({" ", "\t", "  \x01", {"\0", 1}});
        break;
      case 2:  // a leading blank
        word.insert(0, " ");
        break;
      case 3:  // some other byte anywhere
        word.insert(data.ConsumeIntegralInRange<std::size_t>(0, word.size()), 1,
                    data.PickValueInArray(kOddBytes));
        break;
      case 4:  // a long line, cut at 255 characters
        word.append(data.ConsumeIntegralInRange<std::size_t>(230, 300), 'z');
        break;
      case 5:  // an empty line
        word.clear();
        break;
    }
    text += word;
    text += data.PickValueInArray<std::string_view>(
        {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", ""});
  }
  if (data.ConsumeIntegralInRange(0, 3) == 0) text += data.ConsumeRandomLengthString(8);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const bool toConsole = data.ConsumeIntegralInRange(0, 7) == 0;
  const bool echo = data.ConsumeBool();
  // Buffers of any small size, or as large as those of real files.
  auto bufferSize = [&data] {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<std::size_t>(1, 100)
                              : data.PickValueInArray({kTextBufferSize, kMergeBufferSize});
  };
  const std::size_t readBuffer = bufferSize();
  const std::size_t writeBuffer = bufferSize();
  // A disk that fills up, most often within the first few hundred bytes.
  const std::size_t capacity = data.ConsumeIntegralInRange(0, 3) == 0
                                   ? std::string::npos
                                   : data.ConsumeIntegralInRange<std::size_t>(0, 600);
  const std::string first = MakeDictionary(data);
  const std::string second = MakeDictionary(data);

  const Outcome fast =
      RunMergeWords(first, second, toConsole, echo, readBuffer, writeBuffer, capacity);
  const Outcome expected = PlainMerge(first, second, toConsole, echo, writeBuffer, capacity).Run();

  Check(fast.fault == expected.fault);
  Check(fast.shown == expected.shown);
  Check(fast.merged == expected.merged);
  Check(fast.count == expected.count);
  Check(fast.flushed == expected.flushed);
  return 0;
}
