// The console a program talks through: the text screen, the keyboard and
// the clock. The toolkit routines get it as an argument.
#pragma once

#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace wordkit {

class Console {
 public:
  Console(Screen& screen, Keyboard& keyboard, Clock& clock)
      : screen(screen), keyboard(keyboard), clock(clock) {}

  void Write(std::string_view text) { screen.Write(text); }
  void WriteLine(std::string_view text = {}) { screen.WriteLine(text); }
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
  // The program's start time, for the closing line at the end of input.
  double startTime = 0;
};

}  // namespace wordkit
