#include "editor/enter_new_words.h"

#include <cstdint>
#include <optional>
#include <string>

#include "console/edreabln.h"
#include "console/file_names.h"
#include "dictionary/dict_word.h"
#include "dictionary/text_file.h"
#include "editor/ask_file_name.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"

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
  char bad = 0;
  if (!CheckWordLetters(DictWord(candidate), bad)) {
    console.WriteLine("UNACCEPTABLE CHARACTER " + std::string(1, bad) + " IN WORD " + candidate);
    return false;
  }
  return true;
}

bool AskWordFileName(EditorState& editor) {
  TextLine& name = editor.WordFileName;
  bool ok = false;
  std::uint32_t unusedTime = 0;
  AskFileName(editor, "NEW WORDS FROM WHICH FILE", "uudstied", name, ok, unusedTime,
              editor.WordFile);
  // The dictionary itself is no word file, under its own name or through a
  // hard or symbolic link to it: its words would be read while the table
  // that replaces them is being built.
  if (ok && IsSameFileName(name, editor.WordFile, editor.DictionaryName, editor.DictionaryFile)) {
    editor.console.Beep();
    editor.console.WriteLine("DUPLICATE FILE NAME " + name);
    ok = false;
  }
  return ok;
}

void EnterWords(EditorState& editor) {
  Console& console = editor.console;
  InputFile wordFile;
  std::optional<TextReader> reader;
  if (!editor.FromKeyboard) {
    OpenOrRunTimeError(editor.files, editor.WordFile, wordFile, editor.WordFileName);
    reader.emplace(wordFile, editor.WordFileName);
  }
  TextLine candidate;
  for (;;) {
    if (editor.FromKeyboard) {
      AskAgainOnAbort(console, "ENTER WORD (/end TO EXIT)? ", editor.LastWordAnswer, candidate,
                      editor.AbortRequested, editor.StartTime);
      if (LowerCase(candidate) == "/end") return;
      if (!candidate.empty()) editor.LastWordAnswer = candidate;
    } else {
      if (reader->AtEnd()) {
        CloseOrRunTimeError(wordFile, editor.WordFileName);
        return;
      }
      reader->ReadLine(MaxTextLine, candidate);
    }
    // The candidate in hand when the table is full is dropped, and the rest
    // of the word file is left unread.
    if (editor.Table.WordCount() + 1 > MaxWords) {
      console.WriteLine("DICTIONARY " + editor.DictionaryName + " IS FULL");
      if (!editor.FromKeyboard) CloseOrRunTimeError(wordFile, editor.WordFileName);
      console.Beep();
      return;
    }
    candidate = LowerCase(candidate);
    if (!ValidateWord(editor, candidate)) {
      if (editor.FromKeyboard) console.Beep();
      continue;
    }
    const DictWord word(candidate);
    const WordPlace place = editor.Table.FindWord(1, editor.Table.WordCount(), word);
    if (place.found) {
      if (editor.FromKeyboard) console.Beep();
      console.WriteLine("WORD " + candidate + " ALREADY EXISTS");
      continue;
    }
    editor.Table.InsertWordAfter(word, place.position);
    console.WriteLine("ENTERED " + candidate);
    editor.DictionaryChanged = true;
  }
}

void EnterNewWords(EditorState& editor) {
  if (!AskEditorYesNo(editor, "ENTER NEW WORDS", 'Y')) return;
  // Until the keyboard is chosen or a usable word file named.
  do {
    editor.FromKeyboard = AskEditorYesNo(editor, "ENTER FROM KEYBOARD", 'Y');
  } while (!editor.FromKeyboard && !AskWordFileName(editor));
  EnterWords(editor);
}

}  // namespace wordkit::editor
