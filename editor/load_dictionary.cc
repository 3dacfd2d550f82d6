#include "editor/load_dictionary.h"

#include <string>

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

// Opens the dictionary that the name prompt has just found.
void OpenDictionary(EditorState& editor, InputFile& file) {
  OpenOrRunTimeError(editor.files, editor.DictionaryFile, file, editor.DictionaryName);
  FileError error;
  if (!file.Status(editor.LoadedDictionary.status, error))
    RunTimeError(error.hostError, editor.DictionaryName);
}

// Closes the dictionary after loading. What loading saw is kept, its
// status and the CRC of every byte (what the load left unread included),
// so that saving can tell whether the file was changed behind the
// editor's back.
void CloseDictionary(EditorState& editor, InputFile& file) {
  FileError error;
  if (!file.ReadToEnd(error)) RunTimeError(error.hostError, editor.DictionaryName);
  editor.LoadedDictionary.crc = file.Crc();
  CloseOrRunTimeError(file, editor.DictionaryName);
}

}  // namespace

void LoadAndCheck(EditorState& editor) {
  Console& console = editor.console;
  editor.DictionaryTruncated = false;
  InputFile file;
  OpenDictionary(editor, file);
  TextReader reader(file, editor.DictionaryName);
  console.WriteLine("WAIT... LOADING AND CHECKING DICTIONARY " + editor.DictionaryName);

  editor.WordCount = 0;
  DictWord previous;
  DictWord word;
  for (;;) {
    if (reader.AtEnd()) break;
    if (editor.WordCount >= MaxWords) {
      console.WriteLine("WARNING: DICTIONARY TRUNCATED");
      console.Beep();
      editor.DictionaryTruncated = true;
      break;
    }
    const std::string_view line = reader.ReadLineView(kCheckedLineChars);
    word.Assign(line);
    if (line.size() > MaxWordLength) {
      console.Beep();
      editor.DictionaryTruncated = true;
      console.WriteLine("WARNING: WORD " + std::string(line) + " IS TRUNCATED TO " +
                        std::string(word.Text()) + "  ");
    }
    if (const LetterCheck check = CheckWordLetters(word); !check.ok) {
      console.WriteLine("UNACCEPTABLE CHARACTER " + std::string(1, check.badCharacter) +
                        " IN WORD " + std::string(word.Text()) + "  ");
      console.Beep();
      editor.WordCount = 0;
      break;
    }
    const int order = CompareWords(word, previous);
    if (order == 0) {
      console.WriteLine("WORD " + std::string(word.Text()) + " APPEARS TWICE  ");
      console.Beep();
      editor.WordCount = 0;
      break;
    }
    if (order < 0) {
      console.WriteLine("NOT IN ALPHABETICAL ORDER  ");
      console.WriteLine("WORD " + std::string(previous.Text()) + " IS SUCCEEDED BY " +
                        std::string(word.Text()) + "  ");
      console.Beep();
      editor.WordCount = 0;
      break;
    }
    ++editor.WordCount;
    editor.Table.StoreWordAt(editor.WordCount, word);
    previous = word;
    // Progress: one figure per thousand words, all on one line.
    if (editor.WordCount % 1000 == 0) console.Write(std::to_string(editor.WordCount / 1000) + " ");
  }
  CloseDictionary(editor, file);
}

void LoadPlain(EditorState& editor) {
  Console& console = editor.console;
  editor.DictionaryTruncated = false;
  InputFile file;
  OpenDictionary(editor, file);
  TextReader reader(file, editor.DictionaryName);
  console.WriteLine("WAIT... LOADING DICTIONARY " + editor.DictionaryName);

  editor.WordCount = 0;
  DictWord word;
  for (;;) {
    if (reader.AtEnd()) break;
    if (editor.WordCount >= MaxWords) {
      console.Beep();
      editor.DictionaryTruncated = true;
      console.WriteLine("WARNING: DICTIONARY TRUNCATED");
      break;
    }
    word.Assign(reader.ReadLineView(kPlainLineChars));
    ++editor.WordCount;
    editor.Table.StoreWordAt(editor.WordCount, word);
  }
  CloseDictionary(editor, file);
}

void LoadDictionary(EditorState& editor) {
  Console& console = editor.console;
  if (AskEditorYesNo(editor, "CHECK DICTIONARY", 'N')) {
    LoadAndCheck(editor);
    if (editor.WordCount == 0) {
      console.WriteLine("FATAL ERRORS IN DICTIONARY " + editor.DictionaryName);
      console.WriteLine("OR IT IS EMPTY");
      ReleaseWordTable(console, editor.Table);
      EndProgram(0);
    }
    // The progress figures stand on the current line.
    if (editor.WordCount >= 1000) console.WriteLine();
    console.Write("NO FATAL ERRORS IN DICTIONARY, ");
  } else {
    LoadPlain(editor);
  }
  if (editor.WordCount > 0) {
    console.WriteLine("LOADED " + std::to_string(editor.WordCount) + " WORDS");
  } else {
    console.WriteLine("DICTIONARY " + editor.DictionaryName + " IS EMPTY");
  }
}

}  // namespace wordkit::editor
