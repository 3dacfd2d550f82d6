// Merges two dictionaries made from the fuzz data with MergeWords, whose
// clean words take the fast path, and with a plain model that applies the
// merge's rules one byte at a time, and checks that both give the same
// merged bytes, the same count, the same words shown (on the console or
// echoed, in their order) and the same fault. The dictionaries are mostly
// sorted words of a few letters, so that both inputs share many, spoiled
// here and there by capitals, blanks, long lines, Ctrl-Z, lone CR or LF
// and other bytes; now and then they are hundreds of lines long, so that
// the fast path's runs of clean words take part, and some of their words
// are out of order or twice. The
// buffers are as small as one byte or as large as the merge's own, so that
// lines lie across their ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "merger/merge_words.h"
#include "tests/string_streams.h"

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

  // A full buffer goes to the disk once a byte is to follow it; the disk
  // takes what fits, and a write that it cuts short fails this and every
  // later one.
  bool Put(std::string_view bytes) {
    for (char c : bytes) {
      if (buffer_.size() == bufferSize_) Drain();
      if (failed_) return false;
      buffer_ += c;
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
  TextReader firstReader(firstSource, readBuffer);
  TextReader secondReader(secondSource, readBuffer);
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

// Where the choices that make a dictionary come from: the fuzz data itself
// for the short dictionaries, and a generator seeded from it for the long
// ones, so that a few bytes of data make hundreds of lines.
class Choices {
 public:
  explicit Choices(FuzzedDataProvider& data) : data_(&data) {}
  explicit Choices(std::uint32_t seed) : generator_(seed) {}

  // A number from `low` to `high`, both included.
  std::size_t Pick(std::size_t low, std::size_t high) {
    if (data_ != nullptr) return data_->ConsumeIntegralInRange(low, high);
    return low + generator_() % (high - low + 1);
  }
  bool Coin() { return Pick(0, 1) == 1; }
  template <typename T, std::size_t kCount>
  T PickOf(const T (&values)[kCount]) {
    return values[Pick(0, kCount - 1)];
  }

 private:
  FuzzedDataProvider* data_ = nullptr;
  std::minstd_rand generator_;
};

// A word of one to 18 of the letters a to d, half of them 16 long: the
// longest clean words fill the fast path's spans most.
std::string MakeWord(Choices& choices) {
  std::string word(choices.Coin() ? MaxWordLength : choices.Pick(1, MaxWordLength + 2), 'a');
  for (char& c : word) c = static_cast<char>('a' + choices.Pick(0, 3));
  return word;
}

// Spoils the line of `word` as `kind` says: 0 to 5 the ways below, any
// other kind leaves it clean.
void Spoil(std::string& word, std::size_t kind, Choices& choices) {
  static constexpr char kOddBytes[] = {'A',  'Z',  '0',  '-',    '\'',   '`',    '{',
                                       '@',  '[',  ' ',  '\x01', '\x1a', '\x7f', '\x82',
                                       '\0', '\t', '\r', '\n',   '\xff', '\xa0'};
  static constexpr std::string_view kTrailing[] = {" ", "\t", "  \x01", {"\0", 1}};
  switch (kind) {
    case 0:  // a capital
      word[choices.Pick(0, word.size() - 1)] -= 'a' - 'A';
      break;
    case 1:  // trailing blanks and control characters, which are trimmed
      word += choices.PickOf(kTrailing);
      break;
    case 2:  // a leading blank
      word.insert(0, " ");
      break;
    case 3:  // some other byte anywhere
      word.insert(choices.Pick(0, word.size()), 1, choices.PickOf(kOddBytes));
      break;
    case 4:  // a long line, cut at 255 characters
      word.append(choices.Pick(230, 300), 'z');
      break;
    case 5:  // an empty line
      word.clear();
      break;
  }
}

constexpr std::string_view kLineEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", ""};

// A dictionary of up to 64 lines: sorted words, each line now and then
// spoiled, each ended by CR LF or now and then otherwise.
std::string MakeDictionary(FuzzedDataProvider& data) {
  Choices choices(data);
  std::vector<std::string> words(data.ConsumeIntegralInRange<std::size_t>(0, 64));
  for (std::string& word : words) word = MakeWord(choices);
  std::sort(words.begin(), words.end());
  if (data.ConsumeBool()) words.erase(std::unique(words.begin(), words.end()), words.end());

  std::string text;
  for (std::string& word : words) {
    Spoil(word, choices.Pick(0, 15), choices);
    text += word;
    text += choices.PickOf(kLineEnds);
  }
  if (data.ConsumeIntegralInRange(0, 3) == 0) text += data.ConsumeRandomLengthString(8);
  return text;
}

// The words that both long dictionaries are drawn from: up to 1500, made
// from `seed`, sorted, without copies.
std::vector<std::string> MakePool(std::uint32_t seed) {
  Choices choices(seed);
  std::vector<std::string> pool(choices.Pick(100, 1500));
  for (std::string& word : pool) word = MakeWord(choices);
  std::sort(pool.begin(), pool.end());
  pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
  return pool;
}

// A long dictionary, hundreds of lines and thousands of bytes, so that the
// merge's buffers hold the spans of its runs of clean words: the pool's
// words, each kept at a chance the fuzz data picks, so that the two
// dictionaries share many; one line in as many as the data picks spoiled
// as in the short ones, given another line end, or given a word of
// another place, which may come out of order or twice.
std::string MakeLongDictionary(FuzzedDataProvider& data, const std::vector<std::string>& pool) {
  const std::size_t kept = data.ConsumeIntegralInRange<std::size_t>(1, 8);
  const std::size_t spoilRange = data.ConsumeIntegralInRange<std::size_t>(7, 3000);
  Choices choices(data.ConsumeIntegral<std::uint32_t>());
  std::string text;
  for (const std::string& poolWord : pool) {
    if (choices.Pick(1, 8) > kept) continue;
    std::string word = poolWord;
    const std::size_t kind = choices.Pick(0, spoilRange);
    if (kind == 6) word = pool[choices.Pick(0, pool.size() - 1)];
    Spoil(word, kind, choices);
    text += word;
    text += kind == 7 ? choices.PickOf(kLineEnds) : "\r\n";
  }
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
  // Now and then two long dictionaries, drawn from one pool of words.
  std::string first;
  std::string second;
  if (data.ConsumeIntegralInRange(0, 3) == 0) {
    const std::vector<std::string> pool = MakePool(data.ConsumeIntegral<std::uint32_t>());
    first = MakeLongDictionary(data, pool);
    second = MakeLongDictionary(data, pool);
  } else {
    first = MakeDictionary(data);
    second = MakeDictionary(data);
  }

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
