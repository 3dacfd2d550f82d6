#include "console/console.h"

#include "console/clock_texts.h"
#include "platform/program_end.h"

namespace wordkit {

int Console::ReadKey() {
  screen.Sync();
  int key = keyboard.ReadKey();
  if (key == kEndOfInput) {
    // The answers of a script have run out: say so and end, saving nothing,
    // with a code that tells the script.
    if (screen.WhereX() != 1) WriteLine();
    WriteLine("END OF KEYBOARD INPUT");
    WriteClosingLine(*this, startTime);
    WriteLine();
    EndProgram(1);
  }
  return key;
}

int ReportProgramEnd(Console& console, const ProgramEnd& end) {
  if (!end.report.empty()) {
    console.useStandardStreams = false;
    console.WriteLine(end.report);
  }
  return end.exitCode;
}

}  // namespace wordkit
