#include "merger/merge_dictionaries.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "console/file_names.h"
#include "dictionary/dict_word.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"

namespace wordkit::merger {
namespace {

bool ReadWord(TextReader& reader, std::string_view& word) {
  if (reader.AtEnd()) return false;
  word = TrimRight(reader.ReadLineView(MaxTextLine));
  return true;
}

// The word order of CompareWords, inline: the merge compares twice for
// every word, mostly short words, so eight bytes are taken at a time.
inline int CompareLines(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      // In big-endian order the first differing byte decides, as unsigned.
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  for (; i < common; ++i) {
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// For eight bytes at a time: the high bit of each byte that lies in
// first..last, for bytes below 128.
inline std::uint64_t BytesWithin(std::uint64_t x, unsigned char first, unsigned char last) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t low = x & ~kHigh;
  const std::uint64_t atLeastFirst = low + (0x80 - first) * kOnes;
  const std::uint64_t aboveLast = low + (0x7F - last) * kOnes;
  return atLeastFirst & ~aboveLast & ~x & kHigh;
}

// Copies `word` into `lowered` with A to Z as a to z; true when every
// character of the copy is one of a to z. This runs over every byte of
// both inputs, so it takes eight bytes at a time.
bool LowerCaseInto(std::string_view word, char* lowered) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  bool lettersOnly = true;
  std::size_t i = 0;
  for (; i + 8 <= word.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, word.data() + i, 8);
    x |= BytesWithin(x, 'A', 'Z') >> 2;  // 0x80 >> 2 is the bit of 'a' - 'A'
    lettersOnly &= BytesWithin(x, 'a', 'z') == kHigh;
    std::memcpy(lowered + i, &x, 8);
  }
  unsigned outside = 0;
  for (; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    const unsigned upper = static_cast<unsigned char>(c - 'A') < 26;
    const auto lower = static_cast<unsigned char>(c | (upper << 5));
    outside |= static_cast<unsigned char>(lower - 'a') >= 26;
    lowered[i] = static_cast<char>(lower);
  }
  return lettersOnly && outside == 0;
}

}  // namespace

std::string_view TrimRight(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

bool ReadFirstWord(MergeStreams& merge, std::string_view& word) {
  return ReadWord(merge.FirstDictionary, word);
}

bool ReadSecondWord(MergeStreams& merge, std::string_view& word) {
  return ReadWord(merge.SecondDictionary, word);
}

bool WriteMergedWord(MergeStreams& merge, std::string_view word, bool fromFirstDictionary) {
  const int next = 1 - merge.previous_;
  const bool lettersOnly = LowerCaseInto(word, merge.words_[next]);
  const std::string_view lowered(merge.words_[next], word.size());
  Console& console = merge.console;

  // The order is tested on the merged stream, so two words from different
  // inputs that clash are caught as well as a fault inside one input.
  if (CompareLines(lowered, merge.PreviousWord()) <= 0) {
    console.WriteLine("FATAL ALPHABETICAL ORDER ERROR: WORD " + TextLine(lowered) + " PRECEEDS " +
                      TextLine(merge.PreviousWord()));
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

  merge.lengths_[next] = lowered.size();
  merge.previous_ = next;
  return true;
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

void MergeWords(MergeStreams& merge) {
  std::string_view firstWord;
  std::string_view secondWord;
  bool haveFirst = ReadFirstWord(merge, firstWord);
  bool haveSecond = ReadSecondWord(merge, secondWord);
  merge.MergedWordCount = 0;
  merge.lengths_[merge.previous_] = 0;

  while (haveFirst || haveSecond) {
    int order = !haveSecond ? -1 : !haveFirst ? 1 : CompareLines(firstWord, secondWord);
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
  if (!consoleFlag) mergedWriter.emplace(mergedFile.Sink());
  const bool isDevice = consoleFlag || merger.MergedDictionaryFile.IsDevice();

  if (!echoNewWords && !consoleFlag) console.WriteLine("Wait ...");

  TextReader firstReader(firstFile, firstDictionaryName);
  TextReader secondReader(secondFile, secondDictionaryName);
  MergeStreams merge(console, firstReader, secondReader, mergedWriter ? &*mergedWriter : nullptr,
                     mergedDictionaryName, echoNewWords);
  merge.CloseForAbort = [&] {
    closeInputs();
    mergedFile.Discard();
    return !isDevice;
  };

  MergeWords(merge);

  closeInputs();
  if (!consoleFlag) {
    // The last buffer goes out as part of closing, as the file's close
    // would flush it; either failing means the new version is not whole.
    if (!mergedWriter->Flush() || !mergedFile.Commit(error)) {
      mergedFile.Discard();
      console.WriteLine("FAILED TO CLOSE " + mergedDictionaryName + " PROPERLY");
      console.WriteLine("DISK FULL(?), FILE MAY BE TRUNCATED");
      EndProgram(0);
    }
  }
  ReportMergedFile(console, mergedDictionaryName, merge.MergedWordCount);
}

}  // namespace wordkit::merger
