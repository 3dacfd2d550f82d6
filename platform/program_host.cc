#include "platform/program_host.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/fd_keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/self_check.h"
#include "platform/terminal_session.h"

namespace wordkit {

int RunHostProgram(int argc, char** argv, const char* programName, ProgramBody body) {
  Screen screen;
  TerminalSession session(screen, programName);
  // A program file that cannot be read (installed execute-only, or no
  // memory to spare) tells nothing about damage, so the program starts.
  if (CheckProgramFile() == SelfCheckResult::kDamaged) {
    session.WriteStandardOutput(std::string("WARNING: THE PROGRAM FILE OF ") + programName +
                                " HAS BEEN ALTERED OR DAMAGED; IT IS NOT STARTED\n");
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  FdKeyboard keyboard(STDIN_FILENO, session.InputIsTerminal() ? FdKeyboard::Mode::kTerminal
                                                              : FdKeyboard::Mode::kPipe);
  SystemClock clock;
  SystemMemory memory;
  DosFileSystem files;
  Host host{screen, keyboard, clock, memory, files};
  host.standardOutput = [&](std::string_view text) { session.WriteStandardOutput(text); };
  host.prepareScreen = [&] {
    // Every name is taken relative to the current directory: without one
    // there is nothing the program could safely do.
    if (!files.CurrentDirectoryFound()) {
      session.WriteStandardError(std::string(programName) +
                                 ": the working directory cannot be found (" +
                                 std::strerror(files.CurrentDirectoryError()) + ")\n");
      return false;
    }
    if (!session.Prepare()) return false;
    // A caught signal removes the temporary files of an unfinished save or
    // merge after the terminal is put back.
    SetSignalCleanup(&RemoveTemporaryFiles);
    keyboard.onResize = [&] { session.OnResize(); };
    keyboard.holdKeys = [&] { return session.WaitingForSize(); };
    keyboard.SetResizeFd(session.WakeFd());
    return true;
  };
  int code = body(args, host);
  session.Close();
  SetSignalCleanup(nullptr);
  return code;
}

}  // namespace wordkit
