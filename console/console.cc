#include "console/console.h"

#include <string>

#include "console/clock_texts.h"
#include "process/program_end.h"

namespace wordkit {

int Console::ReadKey() {
  screen.Sync();
  int key = keyboard.ReadKey();
  if (key == kEndOfInput) {
    // The answers of a script have run out: say so and end, saving nothing,
    // with a code that tells the script.
    if (screen.WhereX() != 1) WriteLine();
    WriteLine("END OF KEYBOARD INPUT");
    WriteClosingLine(*this, StartTime);
    WriteLine();
    EndProgram(1);
  }
  return key;
}

void FlushKeyboard(Console& console) { console.keyboard.Flush(); }

void BlankLine(Console& console, std::int16_t count) {
  console.screen.GotoXY(1, console.screen.WhereY());
  if (count > 0) console.Write(std::string(count, ' '));
}

void UseStandardStreams(Console& console) { console.useStandardStreams = true; }

}  // namespace wordkit
