#include "merger/merge_dictionaries.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii_case.h"
#include "console/file_names.h"
#include "dictionary/dict_word.h"
#include "drive/dos_files.h"
#include "process/file_errors.h"
#include "process/program_end.h"

namespace wordkit::merger {
namespace {

// Reading by the rules, for the lines that the fast path leaves.
[[gnu::noinline]] bool ReadWord(TextReader& reader, MergeWord& word) {
  if (reader.AtEnd()) return false;
  word.text = TrimRight(reader.ReadLineView(MaxTextLine));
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

// Copies `word` into `lowered` with A to Z as a to z; true when every
// character of the copy is one of a to z.
bool LowerCaseInto(std::string_view word, char* lowered) {
  bool lettersOnly = true;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto lower = static_cast<unsigned char>(LowerAscii(word[i]));
    lettersOnly &= lower >= 'a' && lower <= 'z';
    lowered[i] = static_cast<char>(lower);
  }
  return lettersOnly;
}

// The fast path. Nearly every line of a dictionary is a clean word: 1 to
// 16 small letters and CR LF. One look at the line's first 18 bytes tells
// whether it is one; such a word needs no trimming, lower-casing or letter
// test, compares with one test of its key, and is written with one move of
// 18 bytes that brings its CR LF along from the input. Every other line,
// and every line too near the end of the reader's buffer, is read and
// written by the rules, byte by byte, which gives the same for a clean
// word.

constexpr std::size_t kCleanSpan = MaxWordLength + 2;
// CR LF as two bytes read at once.
constexpr std::uint16_t kCrLf = std::endian::native == std::endian::little ? 0x0A0D : 0x0D0A;

// How many of the 16 bytes at `from` are small letters before the first
// one that is not: 16 when all are.
[[gnu::always_inline]] inline std::size_t LeadingLetters(const char* from) {
#if defined(__SSE2__)
  // All sixteen at once: moved down by 'a' + 128, the letters are the
  // bytes below -128 + 26.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - 'a')));
  const unsigned letters =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(-128 + 26))));
  // The bits above the sixteenth stop the count at 16.
  return static_cast<std::size_t>(__builtin_ctz(~letters));
#else
  // Eight at a time: the high bit of each byte that is not a small
  // letter, the first byte lowest.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  auto nonLetters = [](const char* at) {
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    const std::uint64_t low = x & ~kHigh;
    return ~((low + (0x80 - 'a') * kOnes) & ~(low + (0x7F - 'z') * kOnes) & ~x) & kHigh;
  };
  // A stop bit above the eight bytes makes "all letters" count 8.
  const std::uint64_t head = nonLetters(from);
  const std::uint64_t tail = nonLetters(from + 8);
  const std::size_t inHead = (__builtin_ctzll(head >> 7 | std::uint64_t{1} << 63) + 1) / 8;
  const std::size_t inTail = (__builtin_ctzll(tail >> 7 | std::uint64_t{1} << 63) + 1) / 8;
  return inHead + (inTail & (0 - (inHead >> 3)));
#endif
}

[[gnu::always_inline]] inline bool ReadCleanWord(TextReader& reader, MergeWord& word) {
  const char* from = reader.Peek(kCleanSpan);
  if (from == nullptr) return false;
  const std::size_t length = LeadingLetters(from);
  std::uint16_t lineEnd;
  std::memcpy(&lineEnd, from + length, 2);
  if ((length == 0) | (lineEnd != kCrLf)) return false;
  word.text = {from, length};
  word.key = KeyOf(from, length);
  word.clean = true;
  reader.Skip(length + 2);
  return true;
}

[[gnu::always_inline]] inline bool ReadMergeWord(TextReader& reader, MergeWord& word) {
  return ReadCleanWord(reader, word) || ReadWord(reader, word);
}

[[gnu::always_inline]] inline int CompareMergeWords(const MergeWord& a, const MergeWord& b) {
  if (a.clean & b.clean) return a.key < b.key ? -1 : a.key == b.key ? 0 : 1;
  return CompareWords(a.text, b.text);
}

FileStatus StatusOrRunTimeError(const InputFile& file, const TextLine& name) {
  FileStatus status;
  FileError error;
  if (!file.Status(status, error)) RunTimeError(error.hostError, name);
  return status;
}

// Whether an input file is not as it was when it was opened: written to,
// cut short or given another time. A device never changes.
bool ChangedSinceOpened(const InputFile& file, const FileStatus& opened) {
  if (opened.kind != FileStatus::Kind::kRegular) return false;
  FileStatus now;
  FileError error;
  return !file.Status(now, error) || !now.Unchanged(opened);
}

[[noreturn]] void ReportFailedClose(Console& console, const TextLine& mergedDictionaryName) {
  console.WriteLine("FAILED TO CLOSE " + mergedDictionaryName + " PROPERLY");
  console.WriteLine("DISK FULL(?), FILE MAY BE TRUNCATED");
  EndProgram(0);
}

// Puts the finished merged file in the place of its name, under the lock
// of its directory. It replaces only what its prompt saw: where the prompt
// found no file, one that has appeared since is kept unless the user says
// to overwrite it (the question asked without the lock). False when the
// merged file was not put in place, after saying why.
bool InstallMergedFile(MergerState& merger, ReplacementFile& mergedFile,
                       const TextLine& mergedDictionaryName) {
  Console& console = merger.console;
  bool replaceExisting = merger.MergedDictionaryFile.status.kind != FileStatus::Kind::kMissing;
  for (;;) {
    DirectoryLock lock = DosFileSystem::Lock(merger.MergedDictionaryFile);
    FileError error;
    if (mergedFile.Install(error, replaceExisting)) return true;
    lock.Release();
    if (!replaceExisting && error.hostError == EEXIST) {
      console.WriteLine("FILE " + mergedDictionaryName + " ALREADY EXISTS");
      if (!AskMergerYesNo(merger, "OVERWRITE", 'N')) {
        mergedFile.Discard();
        return false;
      }
      replaceExisting = true;
      continue;
    }
    // A rename the host refuses is no full disk: the file cannot be made.
    if (error.dosError == kDosAccessDenied) {
      console.WriteLine("ACCESS TO " + mergedDictionaryName + " DENIED BY MS-DOS");
      console.Beep();
      return false;
    }
    ReportFailedClose(console, mergedDictionaryName);
  }
}

}  // namespace

std::string_view TrimRight(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

TextLine MergeStreams::PreviousWord() const {
  TextLine word;
  for (int shift = 120; shift >= 0 && static_cast<char>(previousKey_ >> shift) != 0; shift -= 8)
    word += static_cast<char>(previousKey_ >> shift);
  return word;
}

bool ReadFirstWord(MergeStreams& merge, MergeWord& word) {
  return ReadMergeWord(merge.FirstDictionary, word);
}

bool ReadSecondWord(MergeStreams& merge, MergeWord& word) {
  return ReadMergeWord(merge.SecondDictionary, word);
}

// Every rule of writing a word, byte by byte: for the words that the fast
// path leaves.
[[gnu::noinline]] bool WriteWordByTheRules(MergeStreams& merge, std::string_view word,
                                           bool fromFirstDictionary) {
  const bool lettersOnly = LowerCaseInto(word, merge.lowered_);
  const std::string_view lowered(merge.lowered_, word.size());
  Console& console = merge.console;

  // The order is tested on the merged stream, so two words from different
  // inputs that clash are caught as well as a fault inside one input.
  const TextLine previous = merge.PreviousWord();
  if (CompareWords(lowered, previous) <= 0) {
    console.WriteLine("FATAL ALPHABETICAL ORDER ERROR: WORD " + TextLine(lowered) + " PRECEEDS " +
                      previous);
    console.Beep();
    AbortMerge(merge);
  }
  // A long word is left out after the order test, so the next word is
  // tested against the one before it.
  if (lowered.size() > MaxWordLength) return false;
  char badCharacter = 0;
  if (!lettersOnly && !CheckWordLetters(DictWord(lowered), badCharacter)) {
    console.WriteLine("FATAL ERROR: WORD " + TextLine(lowered) + " INCLUDES CHARACTER " +
                      std::string(1, badCharacter));
    console.Beep();
    AbortMerge(merge);
  }

  if (merge.ConsoleFlag) {
    console.WriteLine(lowered);
  } else if (!merge.MergedDictionary->WriteLine(lowered)) {
    console.WriteLine("I/O ERROR IN WRITING TO " + merge.MergedDictionaryName);
    console.WriteLine("DISK FULL?");
    console.Beep();
    AbortMerge(merge);
  }
  if (merge.EchoNewWords && !fromFirstDictionary && !merge.ConsoleFlag)
    console.WriteLine("ADDING " + TextLine(lowered));

  // The word has passed the letter test, so its key holds it whole.
  merge.previousKey_ = KeyOf(merge.lowered_, lowered.size());
  return true;
}

bool WriteMergedWord(MergeStreams& merge, const MergeWord& word, bool fromFirstDictionary) {
  // The fast path: a clean word after the previous one, and not echoed.
  // The reader's buffer holds 18 bytes from its first letter on; the room
  // asked for leaves the buffer short of full, so it goes on to the file at
  // the same word as by the rules.
  if (word.clean && word.key > merge.previousKey_ &&
      !(merge.EchoNewWords && !fromFirstDictionary) && merge.MergedDictionary != nullptr) {
    if (char* to = merge.MergedDictionary->Room(kCleanSpan)) {
      std::memcpy(to, word.text.data(), kCleanSpan);
      merge.MergedDictionary->Commit(word.text.size() + 2);
      merge.previousKey_ = word.key;
      return true;
    }
  }
  return WriteWordByTheRules(merge, word.text, fromFirstDictionary);
}

void AbortMerge(MergeStreams& merge) {
  if (merge.CloseForAbort())
    merge.console.Write("FILE " + merge.MergedDictionaryName + " DISCARDED, ");
  merge.console.WriteLine("WORDJOIN ABORTED");
  EndProgram(0);
}

void ReportMergedFile(Console& console, const TextLine& mergedDictionaryName,
                      std::int64_t mergedWordCount) {
  console.WriteLine("FILE " + mergedDictionaryName + " READY ");
  console.WriteLine("CONTAINS " + std::to_string(mergedWordCount) + " WORDS");
}

// Flattened: the reads, compares and writes of the fast path all run
// inline in the loop; the rules and the refills of the buffers stay out of
// line.
[[gnu::flatten]] void MergeWords(MergeStreams& merge) {
  MergeWord firstWord;
  MergeWord secondWord;
  bool haveFirst = ReadFirstWord(merge, firstWord);
  bool haveSecond = ReadSecondWord(merge, secondWord);
  merge.MergedWordCount = 0;
  merge.previousKey_ = 0;

  while (haveFirst && haveSecond) {
    const int order = CompareMergeWords(firstWord, secondWord);
    if (order < 0) {
      if (WriteMergedWord(merge, firstWord, true)) ++merge.MergedWordCount;
      haveFirst = ReadFirstWord(merge, firstWord);
    } else if (order == 0) {
      // The second dictionary's copy is dropped; the first one's word is
      // compared again with the next word of the second.
      haveSecond = ReadSecondWord(merge, secondWord);
    } else {
      if (WriteMergedWord(merge, secondWord, false)) ++merge.MergedWordCount;
      haveSecond = ReadSecondWord(merge, secondWord);
    }
  }
  // Then the rest of whichever input has words left.
  for (; haveFirst; haveFirst = ReadFirstWord(merge, firstWord))
    if (WriteMergedWord(merge, firstWord, true)) ++merge.MergedWordCount;
  for (; haveSecond; haveSecond = ReadSecondWord(merge, secondWord))
    if (WriteMergedWord(merge, secondWord, false)) ++merge.MergedWordCount;
}

void MergeDictionaries(MergerState& merger, const TextLine& firstDictionaryName,
                       const TextLine& secondDictionaryName, const TextLine& mergedDictionaryName,
                       bool echoNewWords) {
  Console& console = merger.console;
  DosFileSystem& files = merger.files;
  FileError error;

  // The prompts found both inputs a moment ago; failing to open one now is
  // not a decision the merge makes.
  InputFile firstFile;
  InputFile secondFile;
  OpenOrRunTimeError(files, merger.FirstDictionaryFile, firstFile, firstDictionaryName);
  OpenOrRunTimeError(files, merger.SecondDictionaryFile, secondFile, secondDictionaryName);
  const FileStatus firstOpened = StatusOrRunTimeError(firstFile, firstDictionaryName);
  const FileStatus secondOpened = StatusOrRunTimeError(secondFile, secondDictionaryName);
  auto closeInputs = [&] {
    CloseOrRunTimeError(firstFile, firstDictionaryName);
    CloseOrRunTimeError(secondFile, secondDictionaryName);
  };

  // The merged file is written beside its name and renamed over it only
  // when complete: a fault, a failed close or a kill leaves whatever file
  // had that name as it was. NUL is written directly.
  const bool consoleFlag = IsConsoleName(mergedDictionaryName);
  ReplacementFile mergedFile;
  if (!consoleFlag && !files.Replace(merger.MergedDictionaryFile, mergedFile, error)) {
    console.WriteLine("ACCESS TO " + mergedDictionaryName + " DENIED BY MS-DOS");
    console.Beep();
    closeInputs();
    return;
  }
  std::optional<TextWriter> mergedWriter;
  if (!consoleFlag) mergedWriter.emplace(mergedFile.Sink(), MergeBufferSize);
  const bool isDevice = consoleFlag || merger.MergedDictionaryFile.IsDevice();

  if (!echoNewWords && !consoleFlag) console.WriteLine("Wait ...");

  TextReader firstReader(firstFile, firstDictionaryName, MergeBufferSize);
  TextReader secondReader(secondFile, secondDictionaryName, MergeBufferSize);
  MergeStreams merge(console, firstReader, secondReader, mergedWriter ? &*mergedWriter : nullptr,
                     mergedDictionaryName, echoNewWords);
  merge.CloseForAbort = [&] {
    closeInputs();
    mergedFile.Discard();
    return !isDevice;
  };

  MergeWords(merge);

  // An input that was written to while it was read may have ended early or
  // given words of two versions: nothing of it is to be trusted.
  const struct {
    const InputFile& file;
    const FileStatus& opened;
    const TextLine& name;
  } inputs[] = {{firstFile, firstOpened, firstDictionaryName},
                {secondFile, secondOpened, secondDictionaryName}};
  for (const auto& input : inputs) {
    if (ChangedSinceOpened(input.file, input.opened)) {
      console.WriteLine("FATAL ERROR: " + input.name + " CHANGED DURING THE MERGE");
      console.Beep();
      AbortMerge(merge);
    }
  }

  closeInputs();
  if (!consoleFlag) {
    // The last buffer goes out as part of closing, as the file's close
    // would flush it; either failing means the new version is not whole.
    if (!mergedWriter->Flush() || !mergedFile.Finish(error))
      ReportFailedClose(console, mergedDictionaryName);
    if (!InstallMergedFile(merger, mergedFile, mergedDictionaryName)) return;
  }
  ReportMergedFile(console, mergedDictionaryName, merge.MergedWordCount);
}

}  // namespace wordkit::merger
