// Merges two small dictionaries taken from the fuzz data and checks what
// came out: strictly ascending words of 1 to 16 small letters, written
// whole; new words echoed in order; a fault that says truly what is wrong
// with its word; and, when the merge ran to its end, exactly the union of
// the inputs' acceptable words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "merger/merge_words.h"
#include "tests/string_streams.h"
#include "tests/text_lines.h"

namespace {

using namespace wordkit;
using namespace wordkit::merger;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every word the merge would write from `text`: lines trimmed and
// lower-cased, the long ones left out. Only meaningful when the merge of
// this input ran to its end, so every word also passed its checks.
void CollectWords(const std::string& text, std::set<std::string>& words) {
  StringSource source(text);
  TextReader reader(source);
  while (!reader.AtEnd()) {
    TextLine line(TrimRight(*ReadLineCopy(reader, kMaxTextLine)));
    for (char& c : line)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (line.size() <= MaxWordLength) words.insert(line);
  }
}

// The words the merge shows; only new words, as it writes to a file.
struct EchoRecord : MergeSink {
  void ShowMergedWord(std::string_view) override { Check(false); }
  void ShowNewWord(std::string_view word) override { echoed.emplace_back(word); }
  std::vector<std::string> echoed;
};

// A fault names its word as lower-cased and what is wrong with it.
void CheckFault(const MergeFault& fault, bool diskLimited) {
  for (char c : fault.word) Check(c < 'A' || c > 'Z');
  switch (fault.kind) {
    case MergeFault::Kind::kOrderError:
      Check(CompareWords(fault.word, fault.previousWord) <= 0);
      break;
    case MergeFault::Kind::kBadCharacter: {
      Check(fault.word.size() <= MaxWordLength);
      const LetterCheck check = CheckWordLetters(DictWord(fault.word));
      Check(!check.ok && check.badCharacter == fault.badCharacter);
      break;
    }
    case MergeFault::Kind::kWriteFailed:
      Check(diskLimited);
      break;
    case MergeFault::Kind::kReadFailed:
      // Strings never fail to be read.
      Check(false);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks echo and a disk size; a 0 byte splits the rest
  // into the first and the second dictionary.
  if (size == 0) return 0;
  const bool echoOn = (data[0] & 1) != 0;
  const std::size_t capacity =
      (data[0] & 2) ? static_cast<std::size_t>(data[0]) * 7 : std::string::npos;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t split = rest.find('\0');
  const std::string first(rest.substr(0, split));
  const std::string second(split == std::string_view::npos ? std::string_view()
                                                           : rest.substr(split + 1));

  StringSource firstSource(first);
  StringSource secondSource(second);
  StringSink sink(capacity);
  TextReader firstReader(firstSource);
  TextReader secondReader(secondSource);
  TextWriter writer(sink);
  EchoRecord echo;
  MergeStreams merge(firstReader, secondReader, &writer, echoOn, echo);

  const MergeOutcome outcome = MergeWords(merge);
  const bool completed = !outcome.fault;
  if (outcome.fault) CheckFault(*outcome.fault, capacity != std::string::npos);
  // Whatever reached the buffer before a fault is checked as well.
  const bool flushed = static_cast<bool>(writer.Flush());
  if (completed) Check(flushed || capacity != std::string::npos);
  if (!echoOn) Check(echo.echoed.empty());
  for (std::size_t i = 1; i < echo.echoed.size(); ++i)
    Check(CompareWords(echo.echoed[i - 1], echo.echoed[i]) < 0);

  std::set<std::string> written;
  std::string previous;
  std::size_t at = 0;
  std::int64_t count = 0;
  while (at < sink.text.size()) {
    std::size_t end = sink.text.find("\r\n", at);
    if (end == std::string::npos) {
      // Only a full disk cuts a line.
      Check(capacity != std::string::npos && sink.text.size() == capacity);
      break;
    }
    std::string word = sink.text.substr(at, end - at);
    Check(!word.empty() && word.size() <= MaxWordLength);
    for (char c : word) Check(c >= 'a' && c <= 'z');
    Check(CompareWords(previous, word) < 0);
    previous = word;
    written.insert(word);
    ++count;
    at = end + 2;
  }

  if (completed) {
    std::set<std::string> firstWords;
    std::set<std::string> secondWords;
    CollectWords(first, firstWords);
    CollectWords(second, secondWords);
    // With echo on, each word of the second that the first lacks, once.
    if (echoOn) {
      std::set<std::string> newWords;
      for (const std::string& word : secondWords)
        if (!firstWords.contains(word)) newWords.insert(word);
      Check(std::set<std::string>(echo.echoed.begin(), echo.echoed.end()) == newWords);
    }
    if (flushed) {
      Check(count == outcome.MergedWordCount);
      firstWords.merge(secondWords);
      Check(written == firstWords);
    }
  }
  return 0;
}
