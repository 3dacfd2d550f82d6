/*
 * Edits one answer in place on a screen row, key by key, and asks before an abort ends the
 * program. The text is kept in a string, and the cursor's column, counted from the prompt's end,
 * tells where in it the next key acts. The editor and the question are joined by
 * console.AbortRequested: EDREABLN sets it on the abort key, ConfirmAbort clears it, and a
 * cancelled abort starts the same prompt again with an empty line.
 */
#include "console/edreabln.h"

#include <string>

#include "console/clock_texts.h"
#include "console/cursor_shape.h"
#include "process/program_end.h"
#include "terminal/keyboard.h"

namespace wordkit {
namespace {

constexpr int kEnter = 13;
constexpr int kAbort = 3;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;
constexpr int kTab = 9;
constexpr std::uint8_t kInsertCursorStart = 3;

}  // namespace

TextLine EDREABLN(Console& console, TextLine prompt, TextLine defaultAnswer,
                  std::int16_t maxColumn) {
  Screen& screen = console.screen;
  console.AbortRequested = false;
  TextLine recallText = std::move(defaultAnswer);
  TextLine editText;
  TextLine lastEditText;
  // The column of the answer's first character: a prompt of 6 characters gives 7.
  const int start = static_cast<int>(prompt.size()) + 1;
  if (start > maxColumn) {
    console.WriteLine("Out of range error during EDREABLN, Prompt too long");
    console.Beep();
    EndProgram(0);
  }
  // Taken before the first change, since both returns below restore it and overwrite mode shows
  // its start line.
  const CursorShape entry = GetCursorShape(console);
  SetCursorShape(console, kInsertCursorStart, entry.end);
  bool insertMode = true;

  const int row = screen.WhereY();
  // Blanks the row first, because a shortened text would leave its old tail on the screen. The
  // cursor ends behind the text; the loop moves it back to `column`.
  auto rewrite = [&] {
    BlankLine(console, maxColumn);
    screen.GotoXY(1, row);
    console.Write(prompt);
    console.Write(editText);
  };

  screen.GotoXY(1, row);
  console.Write(prompt);
  int column = start;
  const int room = maxColumn - start + 1;

  for (;;) {
    screen.GotoXY(column, row);
    int key = console.ReadKey();
    if (key == kEnter) break;
    if (key == kAbort) {
      console.AbortRequested = true;
      SetCursorShape(console, entry.start, entry.end);
      return TextLine();
    }
    if (key == 0) {
      // An extended key: its scan code follows. A lone 0 is ignored.
      if (!console.KeyPressed()) continue;
      switch (console.ReadKey()) {
        case scan::kHome:
          column = start;
          break;
        case scan::kUp:
          if (recallText.empty()) {
            console.Beep();
          } else {
            editText = recallText.substr(0, room);
            rewrite();
            column = start + static_cast<int>(editText.size());
          }
          break;
        case scan::kLeft:
          if (column > start) --column;
          break;
        case scan::kRight:
          if (column < maxColumn && column < start + static_cast<int>(editText.size())) ++column;
          break;
        case scan::kEnd:
          column = start + static_cast<int>(editText.size());
          break;
        case scan::kIns:
          insertMode = !insertMode;
          SetCursorShape(console, insertMode ? kInsertCursorStart : entry.start, entry.end);
          break;
        case scan::kDel:
          if (column - start < static_cast<int>(editText.size())) editText.erase(column - start, 1);
          rewrite();
          lastEditText = editText;
          break;
        default:
          console.Beep();
      }
      continue;
    }
    if (key == kBackspace) {
      if (column > start) {
        editText.erase(column - start - 1, 1);
        rewrite();
        --column;
      }
      lastEditText = editText;
    } else if (key == kEscape) {
      // lastEditText is filled by typing and deleting but not by a recall, so Esc right after Up
      // keeps the recall text. Esc does not empty it, so a second Esc stores the now empty line,
      // and Up then beeps.
      if (!lastEditText.empty()) recallText = editText;
      editText.clear();
      rewrite();
      column = start;
    } else if (key >= 32 && key <= 254) {
      // Tested before the mode, so a full line refuses a key in overwrite mode too. With start 7
      // and maxColumn 79, the 73rd character is taken and the 74th beeps.
      if (static_cast<int>(editText.size()) > maxColumn - start) {
        console.Beep();
        continue;
      }
      ++column;
      const std::size_t p = column - start;  // the new character's place, from 1
      const char ch = static_cast<char>(key);
      if (insertMode) {
        editText.insert(p - 1, 1, ch);
      } else if (editText.size() < p) {
        editText.push_back(ch);
      } else {
        editText[p - 1] = ch;
      }
      lastEditText = editText;
      // Typing never shortens the text, so writing it over itself is enough and nothing needs
      // blanking.
      screen.GotoXY(start, row);
      console.Write(editText);
    } else {
      console.Beep();
    }
  }
  console.WriteLine();
  SetCursorShape(console, entry.start, entry.end);
  return editText;
}

void ConfirmAbort(Console& console) {
  console.AbortRequested = false;
  console.WriteLine();
  console.WriteLine("You requested program abort");
  console.WriteLine("Press TAB to confirm, any other key to cancel");
  // Drops keys typed ahead, so that a TAB already waiting cannot confirm a question not yet read.
  FlushKeyboard(console);
  int key = console.ReadKey();
  if (key == 0) {
    // An extended key cancels; its scan code is consumed with it.
    if (console.KeyPressed()) console.ReadKey();
    return;
  }
  if (key != kTab) return;
  console.AbortRequested = true;
  WriteClosingLine(console, console.StartTime);
  console.WriteLine();
  EndProgram(0);
}

TextLine AskAgainOnAbort(Console& console, const TextLine& prompt, const TextLine& defaultAnswer,
                         std::int16_t maxColumn) {
  for (;;) {
    TextLine answer = EDREABLN(console, prompt, defaultAnswer, maxColumn);
    if (!console.AbortRequested) return answer;
    ConfirmAbort(console);
    if (console.AbortRequested) return answer;
  }
}

}  // namespace wordkit
