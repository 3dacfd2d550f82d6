#include "console/run_program.h"

#include <new>
#include <string>

#include "console/clock_texts.h"
#include "process/program_end.h"

namespace wordkit {
namespace {

// The exit code of a program that ended from inside a step; a run-time
// error's report goes on the screen first.
int ReportProgramEnd(Console& console, const ProgramEnd& end) {
  if (!end.report.empty()) {
    console.useStandardStreams = false;
    console.WriteLine(end.report);
  }
  return end.exitCode;
}

}  // namespace

void CheckCommandLine(Console& console, const std::vector<std::string>& args,
                      const ProgramStart& start) {
  if (args.empty()) return;
  if (args.size() == 1 && (args[0] == "?" || args[0] == "--help")) start.showHelp(console);
  if (args.size() == 1 && args[0] == "--version") {
    // The package's version, which the build takes from the project.
    UseStandardStreams(console);
    console.WriteLine(std::string(start.name) + " (wordkit) " + WORDKIT_VERSION);
    EndProgram(0);
  }
  start.showUsage(console);
}

int RunProgram(Host& host, const std::vector<std::string>& args, const ProgramStart& start,
               const std::function<void(Console&)>& body) {
  Console console(host.screen, host.keyboard, host.clock);
  console.standardOutput = host.standardOutput;
  bool screenPrepared = false;
  try {
    console.StartTime = SecondsOfDay(host.clock);
    CheckCommandLine(console, args, start);
    if (!host.prepareScreen()) return 1;
    screenPrepared = true;

    host.screen.SetMode();
    start.useNormalColours(console);
    start.showBanner(console);
    host.screen.SetWindow(1, 4, 80, 24);
    // The break key is off: the terminal is in raw mode, so Ctrl-C and
    // Ctrl-Break reach the line editor as its abort key.

    body(console);

    WriteClosingLine(console, console.StartTime);
    return 0;
  } catch (const ProgramEnd& end) {
    return ReportProgramEnd(console, end);
  } catch (const std::bad_alloc&) {
    // Memory that could not be had, at any step: what was reserved for
    // that step has gone back on the way here, so the report can be
    // written on the screen. Before there is a screen, the caller says so
    // on standard error.
    if (!screenPrepared) throw;
    return ReportProgramEnd(console, OutOfMemoryEnd());
  }
}

}  // namespace wordkit
