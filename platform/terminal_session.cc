/*
 * Takes over the terminal for full-screen drawing and hands it back on a normal close or when an
 * ending signal arrives. Prepare saves the settings, installs the handlers, goes to raw mode and
 * attaches an observer to the screen; Close takes these steps back. The observer either draws on
 * the terminal or writes a plain transcript, and both pass their bytes to one Write that keeps the
 * first error. The handlers work from the global signalState, whose restore data is dropped after
 * they are removed. A resize travels through a pipe from its handler to OnResize or Close.
 */
#include "platform/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>

#include "platform/terminal_output.h"
#include "platform/transcript_output.h"

namespace wordkit {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kEndingSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// What the signal handlers need, filled in before they are installed. A
// handler can reach nothing else, so this is the one global of the session.
struct SignalState {
  struct termios saved {};
  volatile sig_atomic_t restoreSettings = 0;
  char restoreBytes[64] = {};
  volatile sig_atomic_t restoreLength = 0;
  volatile sig_atomic_t wakeFd = -1;
  volatile sig_atomic_t ending = 0;
  void (*volatile cleanup)() = nullptr;
};

SignalState signalState;

// Writes every byte; gives 0, or the error number of the write that
// failed. Safe in a signal handler.
int WriteAll(int fd, const char* data, std::size_t size) {
  // A write may take only part: of 10 bytes with 4 taken, data moves on by 4 and 6 remain for the
  // next round.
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

void OnEndingSignal(int signalNumber) {
  if (!signalState.ending) {
    signalState.ending = 1;
    const int savedErrno = errno;
    if (signalState.restoreLength > 0)
      WriteAll(STDOUT_FILENO, signalState.restoreBytes,
               static_cast<std::size_t>(signalState.restoreLength));
    if (signalState.restoreSettings) SetSettings(STDIN_FILENO, TCSANOW, signalState.saved);
    // The cleanup runs after the terminal is back, but still inside the handler, so it may use
    // only async-signal-safe calls.
    if (void (*cleanup)() = signalState.cleanup) cleanup();
    errno = savedErrno;
  }
  // End with the same signal, so the parent sees how the program ended.
  struct sigaction byDefault;
  memset(&byDefault, 0, sizeof byDefault);
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signalNumber, &byDefault, nullptr);
  // The signal is blocked while its handler runs, so this raise stays pending and ends the program
  // when the handler returns.
  raise(signalNumber);
}

void OnResizeSignal(int) {
  // The handler can run between a failed call and its look at errno, so errno must come out
  // unchanged.
  const int savedErrno = errno;
  const int fd = signalState.wakeFd;
  if (fd >= 0) {
    const char byte = 'w';
    // A full pipe already holds a wake-up.
    (void)!write(fd, &byte, 1);
  }
  errno = savedErrno;
}

// Without O_NONBLOCK, TakeWakeUps would hang on the empty pipe and the resize handler on a full
// one. FD_CLOEXEC keeps the pipe out of programs started with exec.
bool MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// The size of the terminal on standard output; 0 x 0 when it cannot be read.
struct winsize TerminalSize() {
  struct winsize size;
  memset(&size, 0, sizeof size);
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) memset(&size, 0, sizeof size);
  return size;
}

}  // namespace

void SetSignalCleanup(void (*cleanup)()) { signalState.cleanup = cleanup; }

struct TerminalSession::State {
  // A refusal lasts: later calls of Prepare return false without measuring again or repeating the
  // message. No phase leads back to kNew, so a session can be prepared only once.
  enum class Phase { kNew, kPrepared, kRefused, kClosed };

  State(Screen& screen, std::string_view programName)
      : screen(screen),
        programName(programName),
        terminal(
            screen, [this](std::string_view bytes) { Write(STDOUT_FILENO, bytes); },
            LinuxConsole()),
        transcript(screen, [this](std::string_view bytes) { Write(STDOUT_FILENO, bytes); }) {
    const char* term = getenv("TERM");
    outputIsTerminal = isatty(STDOUT_FILENO) == 1 && !(term && strcmp(term, "dumb") == 0);
    inputIsTerminal = isatty(STDIN_FILENO) == 1;
    IgnoreWriteSignals();
  }

  static bool LinuxConsole() {
    const char* term = getenv("TERM");
    return term && strncmp(term, "linux", 5) == 0;
  }

  ScreenObserver& Observer() {
    if (outputIsTerminal) return terminal;
    return transcript;
  }

  void Write(int fd, std::string_view bytes) {
    // A closed pipe, a full disk, a hung-up terminal: nothing more can be
    // shown, and the first error is the one to report.
    if (outputError != 0) return;
    outputError = WriteAll(fd, bytes.data(), bytes.size());
  }

  bool Prepare();
  bool TooSmall();
  bool TakeWakeUps();
  void ApplySize();
  void InstallHandlers();
  void RemoveHandlers();
  void IgnoreWriteSignals();
  void RestoreWriteSignals();
  void Close();

  Screen& screen;
  std::string programName;
  bool outputIsTerminal = false;
  bool inputIsTerminal = false;
  bool rawMode = false;
  int outputError = 0;
  bool writeSignalsIgnored = false;
  Phase phase = Phase::kNew;
  int wakeRead = -1;
  int wakeWrite = -1;
  TerminalOutput terminal;
  TranscriptOutput transcript;
  struct sigaction previous[kEndingSignalCount] = {};
  struct sigaction previousPipe {};
  struct sigaction previousFileSize {};
  struct sigaction previousResize {};
};

bool TerminalSession::State::TooSmall() {
  const struct winsize size = TerminalSize();
  // An unknown size, or zero, gets the benefit of the doubt.
  if (size.ws_col == 0 || size.ws_row == 0) return false;
  if (size.ws_col >= kScreenColumns && size.ws_row >= kScreenRows) return false;
  std::string message = programName + ": the terminal has " + std::to_string(size.ws_col) +
                        " columns and " + std::to_string(size.ws_row) +
                        " lines; at least 80 columns and 25 lines are needed\n";
  WriteAll(STDERR_FILENO, message.data(), message.size());
  return true;
}

void TerminalSession::State::InstallHandlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  // While one of them is handled, the others wait: the terminal is put
  // back once.
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  sigaddset(&action.sa_mask, SIGWINCH);
  for (int i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &action, &previous[i]);

  if (wakeWrite >= 0) {
    signalState.wakeFd = wakeWrite;
    struct sigaction resize;
    memset(&resize, 0, sizeof resize);
    resize.sa_handler = OnResizeSignal;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &previousResize);
  }
}

// The old resize handling comes back before wakeFd is cleared and before Close closes the pipe, so
// the handler cannot write to a descriptor number that is closed or used again.
void TerminalSession::State::RemoveHandlers() {
  if (wakeWrite >= 0) {
    sigaction(SIGWINCH, &previousResize, nullptr);
    signalState.wakeFd = -1;
  }
  for (int i = 0; i < kEndingSignalCount; ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
}

// With SIGPIPE and SIGXFSZ ignored, a write to a closed pipe or past the file size limit fails
// with EPIPE or EFBIG, which WriteAll returns, instead of ending the program.
void TerminalSession::State::IgnoreWriteSignals() {
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe);
  sigaction(SIGXFSZ, &ignore, &previousFileSize);
  writeSignalsIgnored = true;
}

void TerminalSession::State::RestoreWriteSignals() {
  if (!writeSignalsIgnored) return;
  sigaction(SIGXFSZ, &previousFileSize, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  writeSignalsIgnored = false;
}

bool TerminalSession::State::Prepare() {
  if (phase == Phase::kPrepared) return true;
  if (phase != Phase::kNew) return false;
  if (outputIsTerminal && TooSmall()) {
    phase = Phase::kRefused;
    return false;
  }

  struct termios raw {};
  // Saved straight into signalState, because the ending handler and Close both restore from there.
  if (inputIsTerminal && tcgetattr(STDIN_FILENO, &signalState.saved) == 0) {
    raw = signalState.saved;
    // Without ICRNL the Enter key arrives as a carriage return, 13; without IXON, Ctrl-S and
    // Ctrl-Q arrive as bytes.
    raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    // A transcript on a terminal (TERM=dumb) keeps its line ends.
    if (outputIsTerminal) raw.c_oflag &= ~OPOST;
    raw.c_cflag &= ~CSIZE;
    raw.c_cflag |= CS8;
    // Keys come unechoed and without waiting for a line end, and Ctrl-C is byte 3 instead of a
    // SIGINT.
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    rawMode = true;
    signalState.restoreSettings = 1;
  }
  if (outputIsTerminal) {
    // Raw output adds no carriage return to a line feed, so the sequence brings its own. If the
    // whole does not fit, restoreLength stays 0 and the handler writes nothing.
    const std::string restore = TerminalOutput::RestoreSequence(State::LinuxConsole()) + "\r\n";
    if (restore.size() <= sizeof signalState.restoreBytes) {
      memcpy(signalState.restoreBytes, restore.data(), restore.size());
      signalState.restoreLength = static_cast<sig_atomic_t>(restore.size());
    }
    int fds[2];
    // If no pipe can be made, the session goes on with wakeRead at -1: WakeFd gives -1 and resizes
    // raise no wake-up.
    if (pipe(fds) == 0) {
      if (MakeNonBlocking(fds[0]) && MakeNonBlocking(fds[1])) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
      } else {
        close(fds[0]);
        close(fds[1]);
      }
    }
  }
  signalState.ending = 0;
  // The handlers go in before raw mode and before the observer is attached, so a signal between
  // these steps already restores the terminal.
  InstallHandlers();
  if (rawMode) SetSettings(STDIN_FILENO, TCSANOW, raw);
  screen.SetObserver(&Observer());
  phase = Phase::kPrepared;
  return true;
}

void TerminalSession::State::Close() {
  if (phase != Phase::kPrepared) {
    // The help screens and usage texts are written without a Prepare.
    RestoreWriteSignals();
    phase = Phase::kClosed;
    return;
  }
  // A resize that the program had no key wait to notice still decides
  // how the last screen is shown.
  if (TakeWakeUps()) ApplySize();
  Observer().Finish();
  screen.SetObserver(nullptr);
  // The handlers are still installed here, so a signal during the wait for pending output restores
  // the terminal too. The restore fields are cleared only after RemoveHandlers.
  if (rawMode) SetSettings(STDIN_FILENO, TCSADRAIN, signalState.saved);
  RemoveHandlers();
  RestoreWriteSignals();
  signalState.restoreSettings = 0;
  signalState.restoreLength = 0;
  if (wakeRead >= 0) {
    close(wakeRead);
    close(wakeWrite);
    wakeRead = wakeWrite = -1;
  }
  rawMode = false;
  phase = Phase::kClosed;
}

// Empties the pipe, however many resizes it holds: 70 waiting bytes are read as 64 and 6, then
// read fails with EAGAIN and the result is a single true.
bool TerminalSession::State::TakeWakeUps() {
  bool taken = false;
  char bytes[64];
  if (wakeRead >= 0)
    while (read(wakeRead, bytes, sizeof bytes) > 0) taken = true;
  return taken;
}

void TerminalSession::State::ApplySize() {
  if (!outputIsTerminal) return;
  // The size is asked for now, not carried by the wake-up, so several resizes end in the newest
  // size.
  const struct winsize size = TerminalSize();
  terminal.Resized(size.ws_col, size.ws_row);
}

TerminalSession::TerminalSession(Screen& screen, std::string_view programName)
    : state_(std::make_unique<State>(screen, programName)) {}

TerminalSession::~TerminalSession() { Close(); }

bool TerminalSession::IsTerminal() const { return state_->outputIsTerminal; }

bool TerminalSession::InputIsTerminal() const { return state_->inputIsTerminal; }

bool TerminalSession::Prepare() { return state_->Prepare(); }

ScreenObserver& TerminalSession::Observer() { return state_->Observer(); }

int TerminalSession::WakeFd() const {
  return state_->phase == State::Phase::kPrepared ? state_->wakeRead : -1;
}

void TerminalSession::OnResize() {
  // The pipe is emptied before the size is read, so a resize that comes in between leaves a new
  // wake-up and is not lost.
  state_->TakeWakeUps();
  if (state_->phase == State::Phase::kPrepared) state_->ApplySize();
}

bool TerminalSession::WaitingForSize() const { return state_->terminal.TooSmall(); }

void TerminalSession::Close() { state_->Close(); }

void TerminalSession::WriteStandardOutput(std::string_view text) {
  state_->Write(STDOUT_FILENO, text);
}

// A failure here is dropped and does not show in OutputError, which speaks for standard output.
void TerminalSession::WriteStandardError(std::string_view text) {
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

int TerminalSession::OutputError() const { return state_->outputError; }

}  // namespace wordkit
