// The start-up and the end that both programs share: the console over the
// host, the command line, the screen with the banner above the text window,
// and the one place where every end of the program gives its exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "process/host.h"

namespace wordkit {

// What a program brings to the shared start-up.
struct ProgramStart {
  // The help screen and the usage text on standard output; each ends the
  // program.
  void (*showHelp)(Console& console);
  void (*showUsage)(Console& console);
  // The program's normal colours, and its banner on rows 1 to 3.
  void (*useNormalColours)(Console& console);
  void (*showBanner)(Console& console);
  // The name the program is installed under, which starts its version line.
  const char* name;
};

// The command-line rule of both programs: returns when there is no
// argument; "?" alone gives the help screen, any other command line the
// usage text, and the program ends. Beside "?", the two options that Linux
// programs answer: "--help" alone gives the same help screen, "--version"
// alone the line "NAME (wordkit) VERSION" on standard output; both end the
// program with exit code 0.
void CheckCommandLine(Console& console, const std::vector<std::string>& args,
                      const ProgramStart& start);

// Runs a whole program over `host`. The console takes the time the program
// starts, then the command line is checked, the screen is set to its text
// mode in the normal colours, the banner written and the text window set to
// rows 4 to 24. `body` then runs what is the program's own: the rest of its
// start-up and its cycle. When it returns, the closing line follows and the
// exit code is 0; a program that ends from inside a step gives the code of
// that end, after a run-time error's report on the screen; 1 when the
// terminal cannot be used. Memory that cannot be had once the screen is
// prepared ends the program as a run-time error of ENOMEM (OutOfMemoryEnd);
// before that, std::bad_alloc goes on to the caller.
int RunProgram(Host& host, const std::vector<std::string>& args, const ProgramStart& start,
               const std::function<void(Console&)>& body);

}  // namespace wordkit
