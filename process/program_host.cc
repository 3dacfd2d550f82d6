#include "process/program_host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "drive/dos_files.h"
#include "drive/replacement_file.h"
#include "process/clock.h"
#include "process/memory.h"
#include "process/program_end.h"
#include "process/self_check.h"
#include "terminal/fd_keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal_session.h"
#include "terminal/terminal_signals.h"

namespace wordkit {
namespace {

// The name that the report of a failed standard output gives. Not CON: in
// the programs' own names that is the screen, which the user can name at a
// prompt (the merger writes into its window there), while what failed is
// the host's descriptor under it, as often a pipe or a file as a terminal;
// and the report is read on standard error, outside the screen.
constexpr char kStandardOutputName[] = "standard output";

// The exit code of a program that ran to `code`, once the terminal is put
// back. A standard output that failed decides it, whatever the program
// ended with, since nothing said after the failure reached anyone: its
// report goes on standard error and its error number is the code. A reader
// that went away (the end of `| head`) is no fault to report: the program
// ends as a Unix program whose reader has gone does, by SIGPIPE, with
// nothing said.
int ExitCode(TerminalSession& session, int code) {
  const int error = session.OutputError();
  if (error == 0) return code;
  if (error == EPIPE) {
    RemoveTemporaryFiles();
    EndBySignal(SIGPIPE);
    return 128 + SIGPIPE;
  }
  session.WriteStandardError(RunTimeErrorReport(error, kStandardOutputName) + "\n");
  return error;
}

// A first reservation, before anything else, that tells whether the
// program can start at all. Below it the run-time library may not even
// have had the block it reserves before the program starts (about 70 KiB)
// for reporting a shortage later, without which a shortage would end the
// program in an abort; so the program ends at once instead, with nothing
// reserved. What the start-up takes beyond it (the screen, the terminal,
// the held directories), when it cannot be had, ends the program in the
// same report.
constexpr std::size_t kStartupMemory = std::size_t{128} * 1024;

// Says on standard error that the program has too little memory to start,
// or to report the shortage on its screen, without reserving any more.
int ReportNoMemory(const char* programName) {
  const char* parts[] = {programName, ": not enough memory to run (", std::strerror(ENOMEM), ")\n"};
  for (const char* part : parts) {
    for (std::size_t length = std::strlen(part); length > 0;) {
      const ssize_t written = write(STDERR_FILENO, part, length);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return 1;
      part += written;
      length -= static_cast<std::size_t>(written);
    }
  }
  return 1;
}

int RunOnHost(int argc, char** argv, const char* programName, ProgramBody body) {
  Screen screen;
  TerminalSession session(screen, programName);
  // The check reads what is loaded, not the file: an execute-only install
  // is checked like any other, and the check takes no memory of its own.
  if (CheckRunningProgram() == SelfCheckResult::kDamaged) {
    session.WriteStandardOutput(std::string("WARNING: THE PROGRAM FILE OF ") + programName +
                                " HAS BEEN ALTERED OR DAMAGED; IT IS NOT STARTED\n");
    session.Close();
    return ExitCode(session, 0);
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  FdKeyboard keyboard(STDIN_FILENO, session.InputIsTerminal() ? FdKeyboard::Mode::kTerminal
                                                              : FdKeyboard::Mode::kPipe);
  // Output that could not be written ends the program at its next wait for
  // a key, not inside the output path: a save or merge under way first
  // finishes or fails as it would anyway.
  keyboard.beforeRead = [&] {
    if (const int error = session.OutputError()) EndProgram(error);
  };
  SystemClock clock;
  SystemMemory memory;
  DosFileSystem files;
  Host host{screen, keyboard, clock, memory, files};
  host.standardOutput = [&](std::string_view text) { session.WriteStandardOutput(text); };
  host.prepareScreen = [&] {
    // Every name is taken relative to the current directory: without one
    // there is nothing the program could safely do.
    if (!files.CurrentDirectoryFound()) {
      // Too little memory to look for it is no directory missing.
      if (files.CurrentDirectoryError() == ENOMEM) throw std::bad_alloc();
      const char* what = files.CurrentDirectoryErrorIsAbove()
                             ? ": a directory above the working directory cannot be read ("
                             : ": the working directory cannot be found (";
      session.WriteStandardError(std::string(programName) + what +
                                 std::strerror(files.CurrentDirectoryError()) + ")\n");
      return false;
    }
    if (!session.Prepare()) return false;
    // A caught signal removes the temporary files of an unfinished save or
    // merge after the terminal is put back.
    SetSignalCleanup(&RemoveTemporaryFiles);
    keyboard.onWake = [&] { session.OnWakeUp(); };
    keyboard.holdKeys = [&] { return session.ScreenOnHold(); };
    keyboard.inputAway = [&] { return session.TerminalAway(); };
    keyboard.SetWakeFd(session.WakeFd());
    return true;
  };
  const int code = body(args, host);
  // The last row of a transcript goes out here, so the output is judged
  // only after it.
  session.Close();
  SetSignalCleanup(nullptr);
  return ExitCode(session, code);
}

}  // namespace

int RunHostProgram(int argc, char** argv, const char* programName, ProgramBody body) {
  if (!SystemMemory().CanReserve(kStartupMemory)) return ReportNoMemory(programName);
  try {
    return RunOnHost(argc, argv, programName, body);
  } catch (const std::bad_alloc&) {
    // The terminal has been put back as the session went.
    SetSignalCleanup(nullptr);
    return ReportNoMemory(programName);
  }
}

}  // namespace wordkit
