// The streaming merge: two sorted dictionaries read line by line in one
// pass, their union written to the merged dictionary and every word of it
// checked on the way out. Only the current word of each input and the last
// word written are held, so the dictionaries may be of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/text_line.h"
#include "console/console.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "merger/merger.h"

namespace wordkit::merger {

// The merge reads both dictionaries and writes the merged one through
// buffers of 64 KiB, where other text files take 4096 bytes: a sixteenth of
// the system calls. Only the word at which a full disk shows depends on the
// size, and the merged file is discarded on any fault anyway.
inline constexpr std::size_t MergeBufferSize = 64 * 1024;

// A word of at most MaxWordLength bytes, none of them 0, as one number that
// sorts in the word order: its bytes from the most significant on, the
// rest 0. Every word written is such a word.
__extension__ using WordKey = unsigned __int128;

// A word as the merge holds it: the line as read and trimmed, good until
// the next read of its input. A clean word, 1 to MaxWordLength small
// letters that the reader's buffer holds with CR LF behind them, also
// carries its key, so that comparing and writing it need not look at its
// letters again.
struct MergeWord {
  std::string_view text;
  WordKey key = 0;
  bool clean = false;
};

// One merge in progress: the two inputs, where the merged words go, and
// what the word checks keep from one word to the next. MergeDictionaries
// binds it to files; the fuzz targets and the tests bind it to strings.
struct MergeStreams {
  MergeStreams(Console& console, TextReader& first, TextReader& second, TextWriter* merged,
               const TextLine& mergedName, bool echoNewWords)
      : console(console),
        FirstDictionary(first),
        SecondDictionary(second),
        MergedDictionary(merged),
        MergedDictionaryName(mergedName),
        ConsoleFlag(merged == nullptr),
        EchoNewWords(echoNewWords && merged != nullptr) {}

  Console& console;
  TextReader& FirstDictionary;
  TextReader& SecondDictionary;
  // The merged dictionary's writer; null when the words go to the window.
  TextWriter* MergedDictionary;
  TextLine MergedDictionaryName;
  bool ConsoleFlag;
  bool EchoNewWords;
  // 64 bits, so that the count stays right however large the inputs are.
  std::int64_t MergedWordCount = 0;
  // Closes both inputs and throws away what the merged dictionary got so
  // far; true when a file was discarded (a device never is). Called once,
  // by AbortMerge, just before the program ends.
  std::function<bool()> CloseForAbort = [] { return false; };

  // The last word written; empty at the start of a merge.
  TextLine PreviousWord() const;

 private:
  friend bool WriteMergedWord(MergeStreams&, const MergeWord&, bool);
  friend bool WriteWordByTheRules(MergeStreams&, std::string_view, bool);
  friend void MergeWords(MergeStreams&);
  // The last word written, held as its key: it has at most MaxWordLength
  // small letters.
  WordKey previousKey_ = 0;
  // The word being written, lower-cased.
  char lowered_[MaxTextLine] = {};
};

// Merges the first and the second dictionary into the merged one, or into
// the window for "con". The names are those the messages show; the files
// are the ones the prompts bound them to, held in the merger's state.
// Returns after the report, or after saying that the merged dictionary
// cannot be created; every fatal fault ends the program. An input that
// cannot be opened, read or closed ends it with a run-time error report. A
// merged file is written beside its name and takes its place only once
// complete, so a fault or a kill leaves an earlier file of that name as it
// was.
void MergeDictionaries(MergerState& merger, const TextLine& firstDictionaryName,
                       const TextLine& secondDictionaryName, const TextLine& mergedDictionaryName,
                       bool echoNewWords);

// The merge loop itself: reads both inputs to their ends and writes every
// word through WriteMergedWord, counting them in MergedWordCount. Leaves
// the files open.
void MergeWords(MergeStreams& merge);

// False at the end of the file, with `word` unchanged; otherwise reads one
// line (at most 255 characters of it), trims it and gives true. The word
// is the line where the reader holds it, good until the next read of the
// same dictionary.
bool ReadFirstWord(MergeStreams& merge, MergeWord& word);
bool ReadSecondWord(MergeStreams& merge, MergeWord& word);

// The line without its trailing characters of code 0 to 32; leading blanks
// stay.
std::string_view TrimRight(std::string_view line);

// Writes one word, lower-cased, after testing it against the word written
// before it; a word of more than MaxWordLength characters is left out
// silently. True when it was written. A fault ends the program through
// AbortMerge.
bool WriteMergedWord(MergeStreams& merge, const MergeWord& word, bool fromFirstDictionary);

// Closes the files, discards the merged file, says so and ends the program.
[[noreturn]] void AbortMerge(MergeStreams& merge);

// The two closing lines of a merge.
void ReportMergedFile(Console& console, const TextLine& mergedDictionaryName,
                      std::int64_t mergedWordCount);

}  // namespace wordkit::merger
