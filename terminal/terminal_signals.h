// The signals of the terminal session: their dispositions, the handlers
// that put the terminal back, and job control.
//
// The signals that end a program (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGABRT, which an uncaught exception raises, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL) put the terminal back as it was found, run the cleanup routine
// of SetSignalCleanup and end the process with that same signal. SIGTSTP
// puts the terminal back and stops the process as its default action
// does; a stop or a continue (SIGCONT, which also follows a SIGSTOP that
// cannot be caught) leaves the terminal to the shell (Away) until the main
// flow finds the process in the terminal's foreground and takes it back
// (TakenBack). SIGWINCH and SIGCONT wake the main flow with a byte on the
// descriptor it waits on. SIGPIPE and SIGXFSZ are ignored while the
// session is open, so that such a write fails with an error instead.
//
// The handlers reach only what is handed to them here, kept in the one
// global of the session as volatile sig_atomic_t, and call only
// async-signal-safe functions. One session per process.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

struct termios;

namespace wordkit {

// The routine that a caught signal runs after the terminal is put back and
// before the process ends (the file layer removes its temporary files
// there). It runs inside a signal handler, so it may only do what is safe
// there. nullptr removes it.
void SetSignalCleanup(void (*cleanup)());

// Ends the process by `signalNumber` with its default action, as the
// signal would have ended it: the parent sees the signal (a shell reports
// 128 + its number). Returns only for a signal whose default action does
// not end a process.
void EndBySignal(int signalNumber);

// Writes every byte; gives 0, or the error number of the write that
// failed. Safe in a signal handler, where the terminal is put back by it.
int WriteAll(int fd, const char* data, std::size_t size);

// Sets the settings of the terminal on `fd` (`when`: TCSANOW, TCSADRAIN),
// retrying when interrupted. Safe in a signal handler.
void SetSettings(int fd, int when, const struct termios& settings);

// The dispositions that the session takes and gives back, and what its
// handlers know of the terminal.
class TerminalSignals {
 public:
  TerminalSignals();
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Ignores SIGPIPE and SIGXFSZ; RestoreWriteSignals gives back what they
  // did before, once.
  void IgnoreWriteSignals();
  void RestoreWriteSignals();

  // The bytes that put the screen back (at most 64; longer ones are not
  // kept) and the descriptor they go to at a way out or a stop.
  void SetRestoreBytes(int fd, std::string_view bytes);
  // The settings of the terminal on standard input as they were found,
  // which a way out or a stop puts back from now on.
  void SetSavedSettings(const struct termios& saved);

  // Installs the handlers of the ending signals. With `wakeFd` (a
  // non-blocking pipe's end, or -1), a resize when `resizeWakes` and the
  // end of a stop write a byte there. With `jobControlFd` (the terminal
  // whose foreground decides whether the process may touch it, or -1),
  // SIGTSTP and SIGCONT are handled too, and a process that is not in the
  // foreground now starts away, the terminal left to the shell: the result
  // says so.
  bool Install(int wakeFd, bool resizeWakes, int jobControlFd);
  // Puts back the dispositions that Install replaced; a signal from now on
  // has nothing of the terminal to put back.
  void Remove();

  // The terminal is the shell's: since a stop or a continue, or a start in
  // the background, and until TakenBack.
  bool Away() const;
  // The process may use the terminal: its process group is the terminal's
  // foreground group, or there is no job control to respect.
  bool InForeground() const;
  // The main flow has the terminal again: a stop puts it back once more.
  void TakenBack();

 private:
  struct Replaced;
  std::unique_ptr<Replaced> replaced_;
};

// Holds SIGTSTP back while the program writes to the terminal or takes it
// back, so that a stop never lands in the middle of a control sequence.
class StopHeldBack {
 public:
  StopHeldBack();
  ~StopHeldBack();
  StopHeldBack(const StopHeldBack&) = delete;
  StopHeldBack& operator=(const StopHeldBack&) = delete;

 private:
  // Held back already by an outer hold, which lets it go.
  bool heldBefore_ = false;
};

}  // namespace wordkit
