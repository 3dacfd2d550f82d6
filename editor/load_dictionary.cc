#include "editor/load_dictionary.h"

#include <string>

#include "dictionary/clean_line.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "drive/dos_files.h"
#include "process/file_errors.h"
#include "process/program_end.h"

namespace wordkit::editor {
namespace {

// The checking load reads a whole text line; the plain load only as much
// as a word holds.
constexpr std::size_t kCheckedLineChars = 255;
constexpr std::size_t kPlainLineChars = MaxWordLength;
// The checking load shows a figure each time it has loaded this many words.
constexpr std::int32_t kWordsPerFigure = 1000;

// Opens the dictionary that the name prompt has just found, keeping its
// status as loading sees it.
NamedInput OpenDictionary(EditorState& editor) {
  NamedInput input = OpenOrRunTimeError(editor.dictionary);
  editor.loadedDictionary = {};
  editor.loadedDictionary.status = StatusOrRunTimeError(input);
  return input;
}

// Closes the dictionary after loading. What loading saw is kept, its
// status and the CRC of every byte (what the load left unread included),
// so that saving can tell whether the file was changed behind the
// editor's back.
void CloseDictionary(EditorState& editor, NamedInput& input) {
  if (const FileResult<> read = input.file.ReadToEnd(); !read)
    ReadRunTimeError(input, read.Error().hostError);
  editor.loadedDictionary.crc = input.file.Crc();
  editor.loadedDictionary.bytesRead = true;
  CloseOrRunTimeError(input);
}

// The load of both modes, one line at a time. With checks every line is
// read whole (up to 255 characters), cut to a word with a warning, and the
// word tested against the rules and against the word before it; the first
// fatal fault empties the table and ends the reading. Without checks every
// line is stored as its first MaxWordLength characters, whatever they are.
// The mode is a template argument so that the load without checks, which
// exists for speed, carries none of their tests.
template <bool kWithChecks>
void LoadWords(EditorState& editor) {
  Console& console = editor.console;
  WordTable& table = editor.table;
  editor.DictionaryTruncated = false;
  NamedInput input = OpenDictionary(editor);
  TextReader reader(input.file);
  console.WriteLine(
      (kWithChecks ? "WAIT... LOADING AND CHECKING DICTIONARY " : "WAIT... LOADING DICTIONARY ") +
      editor.DictionaryName());

  table.Clear();
  constexpr std::size_t kLineChars = kWithChecks ? kCheckedLineChars : kPlainLineChars;
  // The word before the first one is empty.
  const DictWord noWord;
  const DictWord* previous = &noWord;
  std::int32_t wordsToNextFigure = kWordsPerFigure;
  while (!reader.AtEnd()) {
    if (table.WordCount() >= MaxWords) {
      // The plain load rings the bell before the warning, the checking
      // load after it.
      if (!kWithChecks) console.Beep();
      console.WriteLine("WARNING: DICTIONARY TRUNCATED");
      if (kWithChecks) console.Beep();
      editor.DictionaryTruncated = true;
      break;
    }
    // Most lines are clean; any other line is read by the rules.
    std::string_view line = ReadCleanLine(reader);
    const bool clean = !line.empty();
    if (!clean) {
      const FileResult<std::string_view> read = reader.ReadLineView(kLineChars);
      if (!read) ReadRunTimeError(input, read.Error().hostError);
      line = *read;
    }
    // The word goes into the table at once and is tested where it stands;
    // a fatal fault empties the table again.
    const DictWord& word = table.AppendWord(line);
    if constexpr (kWithChecks) {
      if (line.size() > MaxWordLength) {
        console.Beep();
        editor.DictionaryTruncated = true;
        console.WriteLine("WARNING: WORD " + std::string(line) + " IS TRUNCATED TO " +
                          std::string(word.Text()) + "  ");
      }
      // A clean line holds small letters only.
      if (const LetterCheck check = clean ? LetterCheck{} : CheckWordLetters(word); !check.ok) {
        console.WriteLine("UNACCEPTABLE CHARACTER " + std::string(1, check.badCharacter) +
                          " IN WORD " + std::string(word.Text()) + "  ");
        console.Beep();
        table.Clear();
        break;
      }
      const int order = CompareWords(word, *previous);
      if (order == 0) {
        console.WriteLine("WORD " + std::string(word.Text()) + " APPEARS TWICE  ");
        console.Beep();
        table.Clear();
        break;
      }
      if (order < 0) {
        console.WriteLine("NOT IN ALPHABETICAL ORDER  ");
        console.WriteLine("WORD " + std::string(previous->Text()) + " IS SUCCEEDED BY " +
                          std::string(word.Text()) + "  ");
        console.Beep();
        table.Clear();
        break;
      }
      previous = &word;
      // Progress: one figure per thousand words, all on one line.
      if (--wordsToNextFigure == 0) {
        wordsToNextFigure = kWordsPerFigure;
        console.Write(std::to_string(table.WordCount() / kWordsPerFigure) + " ");
      }
    }
  }
  if (reader.Failed()) ReadRunTimeError(input, reader.Error().hostError);
  CloseDictionary(editor, input);
}

}  // namespace

void LoadAndCheck(EditorState& editor) { LoadWords<true>(editor); }

void LoadPlain(EditorState& editor) { LoadWords<false>(editor); }

void LoadDictionary(EditorState& editor) {
  Console& console = editor.console;
  if (AskEditorYesNo(editor, "CHECK DICTIONARY", 'N')) {
    LoadAndCheck(editor);
    if (editor.table.WordCount() == 0) {
      console.WriteLine("FATAL ERRORS IN DICTIONARY " + editor.DictionaryName());
      console.WriteLine("OR IT IS EMPTY");
      ReleaseWordTable(console, editor.table);
      EndProgram(0);
    }
    // The progress figures stand on the current line.
    if (editor.table.WordCount() >= kWordsPerFigure) console.WriteLine();
    console.Write("NO FATAL ERRORS IN DICTIONARY, ");
  } else {
    LoadPlain(editor);
  }
  if (editor.table.WordCount() > 0) {
    console.WriteLine("LOADED " + std::to_string(editor.table.WordCount()) + " WORDS");
  } else {
    console.WriteLine("DICTIONARY " + editor.DictionaryName() + " IS EMPTY");
  }
}

}  // namespace wordkit::editor
