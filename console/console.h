// The console a program talks through: the text screen, the keyboard and
// the clock. The toolkit routines get it as an argument.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "process/clock.h"
#include "process/program_end.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace wordkit {

class Console {
 public:
  Console(Screen& screen, Keyboard& keyboard, Clock& clock)
      : screen(screen), keyboard(keyboard), clock(clock) {}

  void Write(std::string_view text) {
    if (useStandardStreams)
      standardOutput(text);
    else
      screen.Write(text);
  }
  void WriteLine(std::string_view text = {}) {
    if (useStandardStreams) {
      standardOutput(std::string(text) + "\n");
    } else {
      screen.WriteLine(text);
    }
  }
  // Rings the bell: refused input and faults.
  void Beep() { screen.Bell(); }

  // Waits for the next key code, after showing what the screen holds. When
  // the keyboard input has ended (a pipe or file ran out) the program ends:
  // "END OF KEYBOARD INPUT", the closing line, exit code 1.
  int ReadKey();
  bool KeyPressed() { return keyboard.KeyPressed(); }

  Screen& screen;
  Keyboard& keyboard;
  Clock& clock;
  // The time of day the program started, taken once by the start-up: the
  // closing line measures from it, also after an abort or at the end of
  // keyboard input.
  double StartTime = 0;
  // The line editor's abort flag, one for every prompt on this console:
  // EDREABLN clears it on entry and sets it on the abort key, ConfirmAbort
  // clears it and sets it only when the abort is confirmed. Every prompt
  // under AskAgainOnAbort leaves it clear when it returns.
  bool AbortRequested = false;
  // The plain standard output, and whether Write goes there instead of to
  // the screen (help screens, which must be redirectable).
  std::function<void(std::string_view)> standardOutput = [](std::string_view) {};
  bool useStandardStreams = false;
};

// Discards every keystroke waiting in the keyboard buffer.
void FlushKeyboard(Console& console);

// Moves to column 1 of the cursor's row and writes `count` blanks; the
// cursor stays behind the last one.
void BlankLine(Console& console, std::int16_t count);

// From here on console output goes to the plain standard output, so that it
// can be redirected (the help screens).
void UseStandardStreams(Console& console);

}  // namespace wordkit
