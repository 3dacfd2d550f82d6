// The streaming merge: two sorted dictionaries read line by line in one
// pass, their union written to the merged dictionary and every word of it
// checked on the way out. Only the current word of each input and the last
// word written are held, so the dictionaries may be of any size.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/console.h"
#include "dictionary/text_file.h"
#include "dictionary/text_line.h"
#include "merger/merger.h"

namespace wordkit::merger {

// One merge in progress: the two inputs, where the merged words go, and
// what the word checks keep from one word to the next. MergeDictionaries
// binds it to files; the fuzz target and the tests bind it to strings.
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

  // The last word written, lower-cased; empty at the start of a merge.
  std::string_view PreviousWord() const { return {words_[previous_], lengths_[previous_]}; }

 private:
  friend bool WriteMergedWord(MergeStreams&, std::string_view, bool);
  friend void MergeWords(MergeStreams&);
  // The previous word and the word being written, in two buffers that
  // change roles after each word written, so that no word is copied twice.
  char words_[2][MaxTextLine] = {};
  std::size_t lengths_[2] = {0, 0};
  int previous_ = 0;
};

// Merges the first and the second dictionary into the merged one, or into
// the window for "con". The names are those the messages show; the files
// are the ones the prompts bound them to, held in the merger's state. Returns after the report, or
// after saying that the merged dictionary cannot be created; every fatal fault ends the program. An
// input that cannot be opened, read or closed ends it with a run-time error report. A merged file
// is written beside its name and takes its place only once complete, so a fault or a kill leaves an
// earlier file of that name as it was.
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
bool ReadFirstWord(MergeStreams& merge, std::string_view& word);
bool ReadSecondWord(MergeStreams& merge, std::string_view& word);

// The line without its trailing characters of code 0 to 32; leading blanks
// stay.
std::string_view TrimRight(std::string_view line);

// Writes one word, lower-cased, after testing it against the word written
// before it; a word of more than MaxWordLength characters is left out
// silently. True when it was written. A fault ends the program through
// AbortMerge.
bool WriteMergedWord(MergeStreams& merge, std::string_view word, bool fromFirstDictionary);

// Closes the files, discards the merged file, says so and ends the program.
[[noreturn]] void AbortMerge(MergeStreams& merge);

// The two closing lines of a merge.
void ReportMergedFile(Console& console, const TextLine& mergedDictionaryName,
                      std::int64_t mergedWordCount);

}  // namespace wordkit::merger
