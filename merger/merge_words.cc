#include "merger/merge_words.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/ascii_case.h"
#include "dictionary/clean_line.h"
#include "dictionary/dict_word.h"

namespace wordkit::merger {
namespace {

// Reading by the rules, for the lines that the fast path leaves. False
// at the end of the input, and when reading it failed: the reader then
// holds why.
[[gnu::noinline]] bool ReadWord(TextReader& reader, MergeWord& word) {
  if (reader.AtEnd()) return false;
  const FileResult<std::string_view> line = reader.ReadLineView(kMaxTextLine);
  if (!line) return false;
  word.text = TrimRight(*line);
  word.clean = false;
  return true;
}

// Eight bytes with the first of them in the highest bits.
inline std::uint64_t LoadFirstHigh(const char* from) {
  std::uint64_t x;
  std::memcpy(&x, from, 8);
  return std::endian::native == std::endian::big ? x : __builtin_bswap64(x);
}

// The key of the `length` bytes at `from`, of which 16 can be read: the
// bytes behind the word are masked off.
constexpr auto kKeyMasks = [] {
  std::array<WordKey, MaxWordLength + 1> masks{};
  for (std::size_t length = 1; length <= MaxWordLength; ++length)
    masks[length] = ~WordKey{0} << (8 * (MaxWordLength - length));
  return masks;
}();
inline WordKey KeyOf(const char* from, std::size_t length) {
  const WordKey all = static_cast<WordKey>(LoadFirstHigh(from)) << 64 | LoadFirstHigh(from + 8);
  return all & kKeyMasks[length];
}

// The fast path. Nearly every line of a dictionary is a clean word: 1 to
// 16 small letters and CR LF. One look at the line's first 18 bytes tells
// whether it is one; such a word needs no trimming, lower-casing or letter
// test, compares with one test of its key, and is written with one move of
// 18 bytes that brings its CR LF along from the input. Every other line,
// and every line too near the end of the reader's buffer, is read and
// written by the rules, byte by byte, which gives the same for a clean
// word.

[[gnu::always_inline]] inline bool ReadCleanWord(TextReader& reader, MergeWord& word) {
  const std::string_view text = ReadCleanLine(reader);
  if (text.empty()) return false;
  word.text = text;
  word.key = KeyOf(text.data(), text.size());
  word.clean = true;
  return true;
}

[[gnu::always_inline]] inline bool ReadMergeWord(TextReader& reader, MergeWord& word) {
  return ReadCleanWord(reader, word) || ReadWord(reader, word);
}

[[gnu::always_inline]] inline int CompareMergeWords(const MergeWord& a, const MergeWord& b) {
  if (a.clean & b.clean) return a.key < b.key ? -1 : a.key == b.key ? 0 : 1;
  return CompareWords(a.text, b.text);
}

// The fast path's steps in runs. A run asks the readers for as many bytes
// as kRunSteps clean lines can take, and the writer for room for as many
// words: each step reads at most one line of at most kCleanLineSpan bytes and
// writes at most one, so within the run no step need ask again, and the
// positions stay in registers. The writer's room is asked as by the word
// steps, so its buffer goes on to the file at the same word as ever. Near
// the end of a buffer, the word steps take over until its refill.
constexpr std::size_t kRunSteps = 64;
constexpr std::size_t kRunSpan = kRunSteps * kCleanLineSpan;

// Takes the line at `next` as the current word of its input, at `text`
// with the key `key`, and moves `next` on to the line after it. False when
// its word is not after the one it follows, or when the line is not clean:
// the key is then left 0, which no clean word has, for the line to be
// read by the rules.
[[gnu::always_inline]] inline bool TakeCleanLine(const char*& text, const char*& next,
                                                 WordKey& key) {
  const std::size_t length = CleanLineLength(next);
  if (length == 0) {
    key = 0;
    return false;
  }
  const WordKey taken = KeyOf(next, length);
  const bool after = taken > key;
  key = taken;
  text = next;
  next += length + 2;
  return after;
}

// Writes the clean word at `text` whose line ends at `next`, its CR LF
// with it, at `out`, and moves `out` past it when `keep` is set.
[[gnu::always_inline]] inline void PutCleanWord(const char* text, const char* next, char*& out,
                                                bool keep) {
  std::memcpy(out, text, kCleanLineSpan);
  out += (next - text) & -static_cast<std::ptrdiff_t>(keep);
}

// The key of the clean word whose line ends at `end`, the last of the
// lines written from `from` on.
WordKey LastLineKey(const char* from, const char* end) {
  const char* start = end - 2;
  while (start > from && start[-1] != TextReader::kLineFeed) --start;
  return KeyOf(start, static_cast<std::size_t>(end - 2 - start));
}

// One run of merge steps, both current words clean and after the last
// word written, and the merge writing to a file without echo. Within the
// run both current words stay after the last word written, so each word
// the run writes passes the order test without being held against it:
// the word written is the smaller of the two, and a word taken from an
// input is after the one it follows there, which was either written or
// equal to the other input's. The run stops after kRunSteps steps, or
// after a step whose next line is not clean or not after the one it
// follows; the words and the positions are then handed back to the
// readers and the writer, and a line that the run did not read is read by
// the rules. False when the readers or the writer lack the run's span, or
// a current word is not after the last word written: the word steps go on
// from there.
[[gnu::noinline]] bool MergeCleanRun(MergeStreams& merge, MergeWord& firstWord,
                                     MergeWord& secondWord, bool& haveFirst, bool& haveSecond,
                                     std::int64_t& count) {
  TextReader& firstReader = merge.firstReader;
  TextReader& secondReader = merge.secondReader;
  TextWriter& writer = *merge.mergedWriter;
  const char* const firstStart = firstReader.Peek(kRunSpan);
  const char* const secondStart = secondReader.Peek(kRunSpan);
  char* const outStart = writer.Room(kRunSpan);
  if ((firstStart == nullptr) | (secondStart == nullptr) | (outStart == nullptr)) return false;
  if (!(firstWord.key > merge.previousKey && secondWord.key > merge.previousKey)) return false;

  // A clean word is the last line its reader gave: its line ends where
  // the reader stands.
  const char* firstText = firstWord.text.data();
  const char* firstNext = firstStart;
  WordKey firstKey = firstWord.key;
  const char* secondText = secondWord.text.data();
  const char* secondNext = secondStart;
  WordKey secondKey = secondWord.key;
  char* out = outStart;
  std::int64_t written = 0;
  for (std::size_t step = 0; step < kRunSteps; ++step) {
    if (firstKey < secondKey) {
      PutCleanWord(firstText, firstNext, out, true);
      ++written;
      if (!TakeCleanLine(firstText, firstNext, firstKey)) break;
    } else {
      // The second input's word, new or the first one's too. It is moved
      // to the merged buffer either way and kept only when new, so that
      // which it is costs no branch: a copy is dropped.
      const bool isNew = secondKey != firstKey;
      PutCleanWord(secondText, secondNext, out, isNew);
      written += isNew;
      if (!TakeCleanLine(secondText, secondNext, secondKey)) break;
    }
  }

  count += written;
  if (written != 0) merge.previousKey = LastLineKey(outStart, out);
  writer.Commit(static_cast<std::size_t>(out - outStart));
  firstReader.Skip(static_cast<std::size_t>(firstNext - firstStart));
  secondReader.Skip(static_cast<std::size_t>(secondNext - secondStart));
  firstWord = {{firstText, static_cast<std::size_t>(firstNext - firstText) - 2}, firstKey, true};
  secondWord = {
      {secondText, static_cast<std::size_t>(secondNext - secondText) - 2}, secondKey, true};
  if (firstKey == 0) haveFirst = ReadWord(firstReader, firstWord);
  if (secondKey == 0) haveSecond = ReadWord(secondReader, secondWord);
  return true;
}

// Every rule of writing a word, byte by byte: for the words that the fast
// path leaves.
[[gnu::noinline]] WordOutcome WriteWordByTheRules(MergeStreams& merge, std::string_view word,
                                                  MergeInput input) {
  // Zeroed, so that the key of the word reads no unset byte behind it.
  char buffer[kMaxTextLine] = {};
  bool lettersOnly = true;
  for (std::size_t i = 0; i < word.size(); ++i) {
    buffer[i] = LowerAscii(word[i]);
    lettersOnly &= buffer[i] >= 'a' && buffer[i] <= 'z';
  }
  const std::string_view lowered(buffer, word.size());

  // The order is tested on the merged stream, so two words from different
  // inputs that clash are caught as well as a fault inside one input.
  if (CompareWords(lowered, merge.PreviousWord()) <= 0) return WordOutcome::kOrderError;
  // A long word is left out after the order test, so the next word is
  // tested against the one before it.
  if (lowered.size() > MaxWordLength) return WordOutcome::kLeftOut;
  if (!lettersOnly) return WordOutcome::kBadCharacter;

  // No writer: the console is the merged dictionary.
  if (merge.mergedWriter == nullptr) {
    merge.sink.ShowMergedWord(lowered);
  } else if (!merge.mergedWriter->WriteLine(lowered)) {
    return WordOutcome::kWriteFailed;
  }
  if (merge.EchoNewWords && input == MergeInput::kSecond) merge.sink.ShowNewWord(lowered);

  // The word has passed the letter test, so its key holds it whole.
  merge.previousKey = KeyOf(buffer, lowered.size());
  return WordOutcome::kWritten;
}

// The fault at which WriteMergedWord stopped with `outcome`, told in full:
// the word as it was to be written, and what it clashed with.
[[gnu::noinline]] MergeFault FaultAt(const MergeStreams& merge, std::string_view word,
                                     MergeInput input, WordOutcome outcome) {
  MergeFault fault;
  fault.word = LowerCase(word);
  fault.input = input;
  switch (outcome) {
    case WordOutcome::kOrderError:
      fault.kind = MergeFault::Kind::kOrderError;
      fault.previousWord = merge.PreviousWord();
      break;
    case WordOutcome::kBadCharacter:
      fault.kind = MergeFault::Kind::kBadCharacter;
      fault.badCharacter = CheckWordLetters(DictWord(fault.word)).badCharacter;
      break;
    default:  // kWriteFailed: only faults come here
      fault.kind = MergeFault::Kind::kWriteFailed;
      break;
  }
  return fault;
}

// The fault of an input whose read failed, checked in order; nothing when
// neither failed. A failed input reads as ended, so the merge asks this
// whenever an input has run out, before it goes on with the other.
[[gnu::noinline]] std::optional<MergeFault> ReadFault(const MergeStreams& merge) {
  for (const MergeInput input : {MergeInput::kFirst, MergeInput::kSecond}) {
    const TextReader& reader = input == MergeInput::kFirst ? merge.firstReader : merge.secondReader;
    if (!reader.Failed()) continue;
    MergeFault fault;
    fault.kind = MergeFault::Kind::kReadFailed;
    fault.input = input;
    fault.hostError = reader.Error().hostError;
    return fault;
  }
  return std::nullopt;
}

}  // namespace

std::string_view TrimRight(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

TextLine MergeStreams::PreviousWord() const {
  TextLine word;
  for (int shift = 120; shift >= 0 && static_cast<char>(previousKey >> shift) != 0; shift -= 8)
    word += static_cast<char>(previousKey >> shift);
  return word;
}

bool ReadFirstWord(MergeStreams& merge, MergeWord& word) {
  return ReadMergeWord(merge.firstReader, word);
}

bool ReadSecondWord(MergeStreams& merge, MergeWord& word) {
  return ReadMergeWord(merge.secondReader, word);
}

WordOutcome WriteMergedWord(MergeStreams& merge, const MergeWord& word, MergeInput input) {
  // The fast path: a clean word after the previous one, and not echoed.
  // The reader's buffer holds 18 bytes from its first letter on; the room
  // asked for leaves the buffer short of full, so it goes on to the file at
  // the same word as by the rules.
  if (word.clean && word.key > merge.previousKey &&
      !(merge.EchoNewWords && input == MergeInput::kSecond) && merge.mergedWriter != nullptr) {
    if (char* to = merge.mergedWriter->Room(kCleanLineSpan)) {
      std::memcpy(to, word.text.data(), kCleanLineSpan);
      merge.mergedWriter->Commit(word.text.size() + 2);
      merge.previousKey = word.key;
      return WordOutcome::kWritten;
    }
  }
  return WriteWordByTheRules(merge, word.text, input);
}

// Flattened: the reads, compares and writes of the fast path all run
// inline in the loop; the rules, the faults and the refills of the buffers
// stay out of line. The words are read into the loop's own two words: a
// read that returned its word would cost the loop a copy of it each time.
[[gnu::flatten]] MergeOutcome MergeWords(MergeStreams& merge) {
  merge.previousKey = 0;
  std::int64_t count = 0;
  std::optional<MergeFault> fault;
  // Writes a word and counts it; false when it stopped the merge.
  auto write = [&merge, &count, &fault](const MergeWord& word, MergeInput input) {
    const WordOutcome outcome = WriteMergedWord(merge, word, input);
    if (outcome == WordOutcome::kWritten) {
      ++count;
      return true;
    }
    if (outcome == WordOutcome::kLeftOut) return true;
    fault = FaultAt(merge, word.text, input, outcome);
    return false;
  };

  MergeWord firstWord;
  MergeWord secondWord;
  bool haveFirst = ReadFirstWord(merge, firstWord);
  bool haveSecond = ReadSecondWord(merge, secondWord);
  const bool runs = merge.mergedWriter != nullptr && !merge.EchoNewWords;
  while (haveFirst && haveSecond) {
    if (runs && firstWord.clean && secondWord.clean &&
        MergeCleanRun(merge, firstWord, secondWord, haveFirst, haveSecond, count))
      continue;
    const int order = CompareMergeWords(firstWord, secondWord);
    if (order < 0) {
      if (!write(firstWord, MergeInput::kFirst)) return {count, std::move(fault)};
      haveFirst = ReadFirstWord(merge, firstWord);
    } else if (order == 0) {
      // The second dictionary's copy is dropped; the first one's word is
      // compared again with the next word of the second.
      haveSecond = ReadSecondWord(merge, secondWord);
    } else {
      if (!write(secondWord, MergeInput::kSecond)) return {count, std::move(fault)};
      haveSecond = ReadSecondWord(merge, secondWord);
    }
  }
  // Then the rest of whichever input has words left, once the one that
  // ran out is known to have ended and not failed.
  if (std::optional<MergeFault> failed = ReadFault(merge)) return {count, std::move(failed)};
  for (; haveFirst; haveFirst = ReadFirstWord(merge, firstWord))
    if (!write(firstWord, MergeInput::kFirst)) return {count, std::move(fault)};
  for (; haveSecond; haveSecond = ReadSecondWord(merge, secondWord))
    if (!write(secondWord, MergeInput::kSecond)) return {count, std::move(fault)};
  return {count, ReadFault(merge)};
}

}  // namespace wordkit::merger
