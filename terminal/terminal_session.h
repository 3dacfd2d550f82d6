// The program's standard streams as the screen's output and the keyboard's
// terminal.
//
// When standard output is a terminal (and TERM is not "dumb") the screen is
// mirrored on it with control sequences; otherwise it is written as a plain
// transcript. When standard input is a terminal it is put in raw mode, so
// that every key, Ctrl-C included, reaches the program as a byte; with the
// transcript going into a pipe or a file, the typing is then echoed on that
// terminal (TypingEcho). The terminal is put back on every way out: Close
// (also from the destructor), and the signals that end a program (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT, SIGABRT, which an uncaught exception raises,
// SIGSEGV, SIGBUS, SIGFPE, SIGILL). A caught signal then runs the cleanup
// routine of SetSignalCleanup and ends the process with that same signal
// (terminal_signals.h holds the dispositions, handlers and job control).
//
// Job control, when either stream is a terminal: SIGTSTP puts the terminal
// back as an ending signal does and stops the process (the kernel ignores
// the stop in a process group that no shell could continue; the program
// then goes on at once). From then on, and after any SIGCONT (which also
// follows a SIGSTOP, which cannot be caught), the terminal is left alone:
// the screen's output is dropped, the keyboard is not read and keys wait
// (TerminalAway). A program started in the background begins so. The next
// wait for a key that finds the process in the terminal's foreground takes
// the terminal back: raw mode again and the whole screen drawn again. In
// the background the program neither reads nor writes the terminal nor
// changes its settings, so it is never stopped for that (SIGTTIN, SIGTTOU)
// and goes on with its work; its key wait looks at its place every so
// often, and at every SIGCONT.
//
// SIGPIPE and SIGXFSZ are ignored from the session's start to its Close: a
// write to a pipe that nobody reads or past the file-size limit then fails
// with an error (EPIPE, EFBIG), where the signal would end the program at
// once, a save half done and a temporary file left behind. The first write
// to standard output that fails is remembered (OutputError) and nothing
// more is written there; it is not thrown from the output path, so a save
// or merge under way goes on to its end, and the program ends at the next
// safe point of its own choosing: with a report, or, for a reader gone,
// by the SIGPIPE it was spared (EndBySignal).
//
// One session per process: the signal handlers share its saved state.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "terminal/screen.h"

namespace wordkit {

class TerminalSession {
 public:
  // Looks at the standard streams and TERM, and ignores SIGPIPE and
  // SIGXFSZ; changes nothing else yet. `programName` starts the message
  // that refuses a small terminal.
  TerminalSession(Screen& screen, std::string_view programName);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Standard input is a terminal.
  bool InputIsTerminal() const;

  // Prepares the screen: refuses a terminal smaller than 80 x 25 (the
  // message is on standard error, nothing has been drawn or changed: the
  // result is false); otherwise saves the terminal's settings and enters
  // raw mode when standard input is a terminal, installs the signal
  // handlers and makes the session's observer, which mirrors the screen
  // on standard output, the screen's. A second call only repeats the
  // result.
  bool Prepare();

  // Becomes readable when the terminal has changed size or the process
  // has been continued after a stop; then call OnWakeUp. -1 when neither
  // stream is a terminal, or before Prepare.
  int WakeFd() const;
  // Takes the wake-up bytes. After a stop or a SIGCONT, and once the
  // process is in the terminal's foreground: raw mode again and the whole
  // screen drawn again. After a resize: the screen shown in the terminal's
  // new size, drawn again whole or, while the terminal is smaller than
  // 80 x 25, a short notice of the size needed instead. While the terminal
  // is away, a call without a wake-up looks whether the process is in the
  // foreground now, as a wake-up would.
  void OnWakeUp();
  // True while the screen cannot be shown: the terminal is too small since
  // a resize, or it has been left to the shell by a stop and not taken back
  // yet. The keys wait meanwhile.
  bool ScreenOnHold() const;
  // True while the terminal is the shell's: since a stop or a continue, or
  // from a start in the background, and until a wake-up (OnWakeUp) finds
  // the process in the foreground. Its keyboard must not be read then: in
  // the background that stops the process, and in the foreground before
  // the terminal is taken back it is in line mode.
  bool TerminalAway() const;

  // Ends the screen's output (as Screen::Finish does, once), puts the
  // terminal's settings, the signal handlers and the dispositions of
  // SIGPIPE and SIGXFSZ back; a terminal left to the shell by a stop is
  // taken back for the last screen first, if the process is in its
  // foreground, and not touched otherwise. Safe to call twice.
  void Close();

  // Writes straight to standard output (the help screens and usage texts),
  // every byte, retrying interrupted and partial writes.
  void WriteStandardOutput(std::string_view text);
  void WriteStandardError(std::string_view text);

  // The error number of the first write to standard output that failed,
  // the screen's or WriteStandardOutput's; 0 while none has.
  int OutputError() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace wordkit
