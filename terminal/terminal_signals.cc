#include "terminal/terminal_signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <span>

namespace wordkit {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kEndingSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// A disposition that runs `handler` (or SIG_DFL, SIG_IGN) with `blocked`
// held back while it runs. Only async-signal-safe calls: the handlers use
// it too.
struct sigaction Disposition(void (*handler)(int), int flags = 0,
                             std::span<const int> blocked = {}) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int s : blocked) sigaddset(&action.sa_mask, s);
  return action;
}

// What the signal handlers need, filled in before they are installed. A
// handler can reach nothing else, so this is the one global of the session.
struct SignalState {
  struct termios saved {};
  volatile sig_atomic_t restoreSettings = 0;
  // The bytes that put the terminal back, and the descriptor they go to:
  // standard output, or the keyboard's terminal that the typing is echoed on.
  char restoreBytes[64] = {};
  volatile sig_atomic_t restoreLength = 0;
  volatile sig_atomic_t restoreFd = -1;
  // The terminal whose foreground process group decides whether the
  // process may touch it; -1 for none.
  volatile sig_atomic_t terminalFd = -1;
  volatile sig_atomic_t wakeFd = -1;
  volatile sig_atomic_t ending = 0;
  // Set by a stop or a continue: the terminal is the shell's until the main
  // flow takes it back, and the screen's output to it is dropped.
  volatile sig_atomic_t suspended = 0;
  // The stop handler has put the terminal back already.
  volatile sig_atomic_t givenBack = 0;
  void (*volatile cleanup)() = nullptr;
};

SignalState signalState;

// Whether the process may use the terminal: its process group is the
// terminal's foreground group. A terminal that is not the controlling one
// has no job control to respect. Safe in a signal handler.
bool ProcessInForeground() {
  const int fd = signalState.terminalFd;
  if (fd < 0) return true;
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// The terminal as it was found: the same at every way out and at a stop.
// Safe in a signal handler.
void GiveTerminalBack() {
  if (signalState.restoreLength > 0)
    WriteAll(signalState.restoreFd, signalState.restoreBytes,
             static_cast<std::size_t>(signalState.restoreLength));
  if (signalState.restoreSettings) SetSettings(STDIN_FILENO, TCSANOW, signalState.saved);
}

void Wake() {
  const int fd = signalState.wakeFd;
  if (fd >= 0) {
    const char byte = 'w';
    // A full pipe already holds a wake-up.
    (void)!write(fd, &byte, 1);
  }
}

void OnEndingSignal(int signalNumber) {
  if (!signalState.ending) {
    signalState.ending = 1;
    const int savedErrno = errno;
    // A job in the background has nothing of the terminal to put back:
    // the stop did that, or the shell has it in hand (and changing its
    // settings from there would only stop the process again).
    if (!signalState.givenBack && ProcessInForeground()) GiveTerminalBack();
    if (void (*cleanup)() = signalState.cleanup) cleanup();
    errno = savedErrno;
  }
  // End with the same signal, so the parent sees how the program ended.
  EndBySignal(signalNumber);
}

void OnStopSignal(int) {
  const int savedErrno = errno;
  signalState.suspended = 1;
  if (!signalState.givenBack && ProcessInForeground()) {
    GiveTerminalBack();
    signalState.givenBack = 1;
  }
  // Stop as the default action does, so the shell sees the job stopped by
  // SIGTSTP; once continued, the handler is ours again.
  const struct sigaction byDefault = Disposition(SIG_DFL);
  struct sigaction ours;
  sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued, or never stopped (the kernel drops the stop of an orphaned
  // process group): either way the main flow takes the terminal back.
  Wake();
  errno = savedErrno;
}

void OnContinueSignal(int) {
  const int savedErrno = errno;
  // The terminal is in whatever state the shell left it, and the job may
  // have been continued in the background: hands off until the main flow
  // has looked.
  signalState.suspended = 1;
  Wake();
  errno = savedErrno;
}

void OnResizeSignal(int) {
  const int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

}  // namespace

void SetSignalCleanup(void (*cleanup)()) { signalState.cleanup = cleanup; }

// Only async-signal-safe calls: the ending signals' handler ends by it.
void EndBySignal(int signalNumber) {
  const struct sigaction byDefault = Disposition(SIG_DFL);
  sigaction(signalNumber, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      // Nothing taken and no reason given: the output takes no more.
      return EIO;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Someone made the descriptor non-blocking: wait until it takes more.
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
    } else {
      return errno;
    }
  }
  return 0;
}

void SetSettings(int fd, int when, const struct termios& settings) {
  while (tcsetattr(fd, when, &settings) != 0 && errno == EINTR) {
  }
}

// The dispositions that Install and IgnoreWriteSignals replaced, to be
// given back, and which of them are taken now.
struct TerminalSignals::Replaced {
  bool writeSignalsIgnored = false;
  bool installed = false;
  bool resizeHandled = false;
  bool jobControl = false;
  struct sigaction ending[kEndingSignalCount] = {};
  struct sigaction brokenPipe {};
  struct sigaction fileSize {};
  struct sigaction resize {};
  struct sigaction stop {};
  struct sigaction resume {};
};

TerminalSignals::TerminalSignals() : replaced_(std::make_unique<Replaced>()) {}

TerminalSignals::~TerminalSignals() = default;

void TerminalSignals::IgnoreWriteSignals() {
  const struct sigaction ignore = Disposition(SIG_IGN);
  sigaction(SIGPIPE, &ignore, &replaced_->brokenPipe);
  sigaction(SIGXFSZ, &ignore, &replaced_->fileSize);
  replaced_->writeSignalsIgnored = true;
}

void TerminalSignals::RestoreWriteSignals() {
  if (!replaced_->writeSignalsIgnored) return;
  sigaction(SIGXFSZ, &replaced_->fileSize, nullptr);
  sigaction(SIGPIPE, &replaced_->brokenPipe, nullptr);
  replaced_->writeSignalsIgnored = false;
}

void TerminalSignals::SetRestoreBytes(int fd, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > sizeof signalState.restoreBytes) return;
  signalState.restoreFd = fd;
  memcpy(signalState.restoreBytes, bytes.data(), bytes.size());
  signalState.restoreLength = static_cast<sig_atomic_t>(bytes.size());
}

void TerminalSignals::SetSavedSettings(const struct termios& saved) {
  signalState.saved = saved;
  signalState.restoreSettings = 1;
}

bool TerminalSignals::Install(int wakeFd, bool resizeWakes, int jobControlFd) {
  Replaced& r = *replaced_;
  r.jobControl = jobControlFd >= 0;
  r.resizeHandled = resizeWakes && wakeFd >= 0;
  if (r.jobControl) signalState.terminalFd = jobControlFd;
  signalState.ending = 0;
  // Started in the background (`wordfix &`): the terminal is the shell's.
  // Hands off, as after a stop, until the process is in the foreground.
  const bool background = r.jobControl && !ProcessInForeground();
  signalState.suspended = background;
  signalState.givenBack = background;

  // While one of them is handled, the others wait: the terminal is put
  // back once; and a program that is ending does not stop.
  struct sigaction action = Disposition(OnEndingSignal, 0, kEndingSignals);
  sigaddset(&action.sa_mask, SIGWINCH);
  sigaddset(&action.sa_mask, SIGTSTP);
  for (int i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &action, &r.ending[i]);

  if (wakeFd >= 0) signalState.wakeFd = wakeFd;
  if (r.resizeHandled) {
    const struct sigaction resize = Disposition(OnResizeSignal, SA_RESTART);
    sigaction(SIGWINCH, &resize, &r.resize);
  }
  if (r.jobControl) {
    // An ending signal waits until the stop is over.
    const struct sigaction stop = Disposition(OnStopSignal, SA_RESTART, kEndingSignals);
    sigaction(SIGTSTP, &stop, &r.stop);
    // Without SA_RESTART: a read of the terminal that stopped the process
    // in the background (SIGTTIN) must not go on after the continue, for
    // the terminal may be in line mode then; it fails with EINTR, and the
    // wait looks again.
    const struct sigaction resume = Disposition(OnContinueSignal);
    sigaction(SIGCONT, &resume, &r.resume);
  }
  r.installed = true;
  return background;
}

void TerminalSignals::Remove() {
  Replaced& r = *replaced_;
  signalState.restoreSettings = 0;
  signalState.restoreLength = 0;
  if (!r.installed) return;
  if (r.jobControl) {
    sigaction(SIGCONT, &r.resume, nullptr);
    sigaction(SIGTSTP, &r.stop, nullptr);
  }
  if (r.resizeHandled) sigaction(SIGWINCH, &r.resize, nullptr);
  signalState.wakeFd = -1;
  for (int i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &r.ending[i], nullptr);
  signalState.terminalFd = -1;
  r.installed = false;
}

bool TerminalSignals::Away() const { return signalState.suspended != 0; }

bool TerminalSignals::InForeground() const { return ProcessInForeground(); }

void TerminalSignals::TakenBack() {
  signalState.givenBack = 0;
  signalState.suspended = 0;
}

StopHeldBack::StopHeldBack() {
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &before);
  heldBefore_ = sigismember(&before, SIGTSTP) == 1;
}

StopHeldBack::~StopHeldBack() {
  if (heldBefore_) return;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
}

}  // namespace wordkit
