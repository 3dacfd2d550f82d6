// The streaming merge: two sorted dictionaries read line by line in one
// pass, their union written to the merged dictionary and every word of it
// checked on the way out. Only the current word of each input and the last
// word written are held, so the dictionaries may be of any size.
//
// The merge reads and writes the dictionaries only: it gives back how it
// ended, and hands what is to be shown while it runs to a MergeSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/text_line.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"

namespace wordkit::merger {

// The merge reads both dictionaries and writes the merged one through
// buffers of 64 KiB, where other text files take 4096 bytes: a sixteenth of
// the system calls. Only the word at which a full disk shows depends on the
// size, and the merged file is discarded on any fault anyway.
inline constexpr std::size_t kMergeBufferSize = std::size_t{64} * 1024;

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

enum class MergeInput { kFirst, kSecond };

// What is shown while a merge runs. The merge calls it as it goes, so that
// the words appear among the dialogue's lines in the order they are
// merged.
class MergeSink {
 public:
  virtual ~MergeSink() = default;
  // A word written when the merged dictionary is the console.
  virtual void ShowMergedWord(std::string_view word) = 0;
  // A word of the second dictionary, written when new words are echoed.
  virtual void ShowNewWord(std::string_view word) = 0;
};

// The fault that stopped a merge.
struct MergeFault {
  enum class Kind {
    kOrderError,    // the word is not strictly after the one written before it
    kBadCharacter,  // the word holds a character outside a to z
    kWriteFailed,   // the merged dictionary did not take the word
    kReadFailed,    // reading the input failed
  };
  Kind kind = Kind::kOrderError;
  // The word the merge stopped at, lower-cased, and the input it came from.
  TextLine word;
  MergeInput input = MergeInput::kFirst;
  // For an order error: the word written before it.
  TextLine previousWord;
  // For a bad character: the first character of the word outside a to z.
  char badCharacter = 0;
  // For a failed read: the host's error number; the word is then empty.
  int hostError = 0;

  bool operator==(const MergeFault&) const = default;
};

// How a merge ended: the words written to the merged dictionary, and the
// fault that stopped it, if one did.
struct MergeOutcome {
  // 64 bits, so that the count stays right however large the inputs are.
  std::int64_t MergedWordCount = 0;
  std::optional<MergeFault> fault;
};

// One merge: the two inputs, where the merged words go, and what the word
// checks carry from one word to the next. MergeDictionaries binds it to
// files; the fuzz targets and the tests bind it to strings.
struct MergeStreams {
  MergeStreams(TextReader& first, TextReader& second, TextWriter* merged, bool echoNewWords,
               MergeSink& sink)
      : firstReader(first),
        secondReader(second),
        mergedWriter(merged),
        EchoNewWords(echoNewWords && merged != nullptr),
        sink(sink) {}

  // The readers of the first and the second dictionary.
  TextReader& firstReader;
  TextReader& secondReader;
  // The merged dictionary's writer; null when the words go to the console.
  TextWriter* mergedWriter;
  bool EchoNewWords;
  MergeSink& sink;
  // The last word written, held as its key: it has at most MaxWordLength
  // small letters. 0, the empty word, at the start of a merge.
  WordKey previousKey = 0;

  // The last word written, as text.
  TextLine PreviousWord() const;
};

// The merge loop itself: reads both inputs to their ends, or up to a fault,
// and writes every word through WriteMergedWord. Leaves the files open and
// the merged dictionary's last buffer unflushed.
MergeOutcome MergeWords(MergeStreams& merge);

// False at the end of the file, or when reading it failed (the reader
// then holds why), with `word` unchanged; otherwise reads one
// line (at most 255 characters of it), trims it into `word` and gives
// true. The word is the line where the reader holds it, good until the
// next read of the same dictionary. The merge loop reads into its own two
// words, every line: a read that returned its word by value made the loop
// take more than twice as long.
bool ReadFirstWord(MergeStreams& merge, MergeWord& word);
bool ReadSecondWord(MergeStreams& merge, MergeWord& word);

// The line without its trailing characters of code 0 to 32; leading blanks
// stay.
std::string_view TrimRight(std::string_view line);

// What WriteMergedWord did with a word.
enum class WordOutcome : std::uint8_t {
  kWritten,
  kLeftOut,  // longer than MaxWordLength, after passing the order test
  kOrderError,
  kBadCharacter,
  kWriteFailed,
};

// Writes one word, lower-cased, after testing it against the word written
// before it; a word of more than MaxWordLength characters is left out
// silently. A fault leaves the word unwritten and PreviousWord as it was.
WordOutcome WriteMergedWord(MergeStreams& merge, const MergeWord& word, MergeInput input);

}  // namespace wordkit::merger
