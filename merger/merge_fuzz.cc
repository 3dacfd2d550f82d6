// Merges two small dictionaries taken from the fuzz data and checks what
// came out: strictly ascending words of 1 to 16 small letters, written
// whole, and, when the merge ran to its end, exactly the union of the
// inputs' acceptable words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/stream.h"
#include "console/console.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "merger/merge_dictionaries.h"
#include "process/clock.h"
#include "process/program_end.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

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
  TextReader reader(source, "input");
  while (!reader.AtEnd()) {
    TextLine line(TrimRight(reader.ReadLine(MaxTextLine)));
    for (char& c : line)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (line.size() <= MaxWordLength) words.insert(line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks echo and a disk size; a 0 byte splits the rest
  // into the first and the second dictionary.
  if (size == 0) return 0;
  const bool echo = (data[0] & 1) != 0;
  const std::size_t capacity =
      (data[0] & 2) ? static_cast<std::size_t>(data[0]) * 7 : std::string::npos;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t split = rest.find('\0');
  const std::string first(rest.substr(0, split));
  const std::string second(split == std::string_view::npos ? std::string_view()
                                                           : rest.substr(split + 1));

  Screen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  Console console(screen, keys, clock);
  StringSource firstSource(first);
  StringSource secondSource(second);
  StringSink sink(capacity);
  TextReader firstReader(firstSource, "first");
  TextReader secondReader(secondSource, "second");
  TextWriter writer(sink);
  MergeStreams merge(console, firstReader, secondReader, &writer, "merged", echo);
  int aborts = 0;
  merge.CloseForAbort = [&] {
    ++aborts;
    return true;
  };

  bool completed = false;
  try {
    MergeWords(merge);
    completed = true;
  } catch (const ProgramEnd& end) {
    Check(end.exitCode == 0 && end.report.empty());
    Check(aborts == 1);
  }
  // Whatever reached the buffer before a fault is checked as well.
  const bool flushed = writer.Flush();
  if (completed) Check(flushed || capacity != std::string::npos);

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

  if (completed && flushed) {
    Check(count == merge.MergedWordCount);
    std::set<std::string> expected;
    CollectWords(first, expected);
    CollectWords(second, expected);
    Check(written == expected);
  }
  return 0;
}
