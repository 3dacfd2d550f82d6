#include "editor/enter_new_words.h"

#include <cstdint>
#include <optional>
#include <string>

#include "console/edreabln.h"
#include "console/file_names.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "drive/dos_files.h"
#include "editor/ask_file_name.h"
#include "process/file_errors.h"

namespace wordkit::editor {

bool ValidateWord(EditorState& editor, const TextLine& candidate) {
  Console& console = editor.console;
  if (candidate.size() > MaxWordLength) {
    // Typed words are in the input line already; a line of a word file is
    // shown in front of the message so that the user sees which one it was.
    if (editor.FromKeyboard) {
      console.Beep();
    } else {
      console.Write(candidate + " ");
    }
    console.WriteLine("MAXIMUM LENGTH IS " + std::to_string(MaxWordLength) + " CHARACTERS");
    return false;
  }
  if (candidate.empty()) return false;
  if (const LetterCheck check = CheckWordLetters(DictWord(candidate)); !check.ok) {
    console.WriteLine("UNACCEPTABLE CHARACTER " + std::string(1, check.badCharacter) + " IN WORD " +
                      candidate);
    return false;
  }
  return true;
}

FileAnswer AskWordFileName(EditorState& editor) {
  FileAnswer answer = AskFileName(editor, "NEW WORDS FROM WHICH FILE", FilePromptTag::kWordFile);
  // The dictionary itself is no word file, under its own name or through a
  // hard or symbolic link to it: its words would be read while the table
  // that replaces them is being built.
  if (answer.NameAccepted && IsSameFileName(answer.file, editor.dictionary)) {
    editor.console.Beep();
    editor.console.WriteLine("DUPLICATE FILE NAME " + answer.file.name);
    answer.NameAccepted = false;
  }
  return answer;
}

void EnterWords(EditorState& editor) {
  Console& console = editor.console;
  NamedInput wordFile;
  std::optional<TextReader> reader;
  if (!editor.FromKeyboard) {
    wordFile = OpenOrRunTimeError(editor.wordFile);
    reader.emplace(wordFile.file);
  }
  TextLine candidate;
  for (;;) {
    if (editor.FromKeyboard) {
      candidate = AskAgainOnAbort(console, "ENTER WORD (/end TO EXIT)? ", editor.LastWordAnswer);
      if (LowerCase(candidate) == "/end") return;
      if (!candidate.empty()) editor.LastWordAnswer = candidate;
    } else {
      if (reader->AtEnd() && !reader->Failed()) {
        CloseOrRunTimeError(wordFile);
        return;
      }
      if (const FileResult<> read = reader->ReadLine(kMaxTextLine, candidate); !read)
        ReadRunTimeError(wordFile, read.Error().hostError);
    }
    // The candidate in hand when the table is full is dropped, and the rest
    // of the word file is left unread.
    if (editor.table.WordCount() + 1 > MaxWords) {
      console.WriteLine("DICTIONARY " + editor.DictionaryName() + " IS FULL");
      if (!editor.FromKeyboard) CloseOrRunTimeError(wordFile);
      console.Beep();
      return;
    }
    candidate = LowerCase(candidate);
    if (!ValidateWord(editor, candidate)) {
      if (editor.FromKeyboard) console.Beep();
      continue;
    }
    const DictWord word(candidate);
    const WordPlace place = editor.table.FindWord(1, editor.table.WordCount(), word);
    if (place.found) {
      if (editor.FromKeyboard) console.Beep();
      console.WriteLine("WORD " + candidate + " ALREADY EXISTS");
      continue;
    }
    editor.table.InsertWordAfter(word, place.position);
    console.WriteLine("ENTERED " + candidate);
    editor.DictionaryChanged = true;
  }
}

void EnterNewWords(EditorState& editor) {
  if (!AskEditorYesNo(editor, "ENTER NEW WORDS", 'Y')) return;
  // Until the keyboard is chosen or a usable word file named.
  bool ok = false;
  do {
    editor.FromKeyboard = AskEditorYesNo(editor, "ENTER FROM KEYBOARD", 'Y');
    ok = true;
    if (!editor.FromKeyboard) {
      const FileAnswer wordFile = AskWordFileName(editor);
      editor.wordFile = wordFile.file;
      ok = wordFile.NameAccepted;
    }
  } while (!ok);
  EnterWords(editor);
}

}  // namespace wordkit::editor
