#include "terminal/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <new>
#include <optional>

#include "terminal/terminal_output.h"
#include "terminal/terminal_signals.h"
#include "terminal/terminfo.h"
#include "terminal/transcript_output.h"
#include "terminal/typing_echo.h"

namespace wordkit {
namespace {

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

// Standard output leads to a pipe or a socket, whose reader may show the
// transcript on the terminal (tee, cat); a file or a device never does.
bool OutputMayReachTheTerminal() {
  struct stat status;
  return fstat(STDOUT_FILENO, &status) == 0 &&
         (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool OutputIsPipe() {
  struct stat status;
  return fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode);
}

}  // namespace

struct TerminalSession::State {
  enum class Phase { kNew, kPrepared, kRefused, kClosed };

  State(Screen& screen, std::string_view programName)
      : screen(screen),
        programName(programName),
        terminal(
            screen, [this](std::string_view bytes) { SendToTerminal(bytes); },
            TerminalTraits{LinuxConsole(), ErasesInBackgroundColour(getenv("TERM"))}),
        transcript(screen, [this](std::string_view bytes) { Write(STDOUT_FILENO, bytes); }) {
    const char* term = getenv("TERM");
    outputIsTty = isatty(STDOUT_FILENO) == 1;
    outputIsTerminal = outputIsTty && !(term && strcmp(term, "dumb") == 0);
    inputIsTerminal = isatty(STDIN_FILENO) == 1;
    terminal.SetReady([this](bool wait) { return SendPending(wait); });
    signals.IgnoreWriteSignals();
  }

  static bool LinuxConsole() {
    const char* term = getenv("TERM");
    return term && strncmp(term, "linux", 5) == 0;
  }

  ScreenObserver& Observer() {
    if (outputIsTerminal) return terminal;
    if (echo) return *echo;
    return transcript;
  }

  void Write(int fd, std::string_view bytes) {
    // A closed pipe, a full disk, a hung-up terminal: nothing more can be
    // shown, and the first error is the one to report.
    if (outputError != 0) return;
    outputError = WriteAll(fd, bytes.data(), bytes.size());
  }

  // A write to the terminal; dropped while the terminal is the shell's, for
  // the screen is drawn whole when it is taken back. `standardOutput`: its
  // failure is the program's output error; the echo's is of no account.
  void WriteTerminal(int fd, std::string_view bytes, bool standardOutput) {
    StopHeldBack held;
    if (signals.Away()) return;
    if (standardOutput) {
      Write(fd, bytes);
    } else {
      WriteAll(fd, bytes.data(), bytes.size());
    }
  }

  // The screen's bytes for the terminal: on a descriptor of its own they
  // go out as far as the terminal takes them now, and the rest waits in
  // `pending`, so that the program need not wait for a slow link.
  void SendToTerminal(std::string_view bytes) {
    StopHeldBack held;
    if (signals.Away() || outputError != 0) return;
    if (quickFd < 0) {
      Write(STDOUT_FILENO, bytes);
      return;
    }
    pending.append(bytes);
    SendPending(false);
  }

  // Sends what waits in `pending`; with `wait` until all is out. Whether
  // the terminal has taken everything.
  bool SendPending(bool wait) {
    StopHeldBack held;
    // The terminal left to the shell gets the whole screen when it is
    // taken back; a failed output nothing more.
    if (signals.Away() || outputError != 0) pending.clear();
    if (quickFd < 0) {
      struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
      return wait || outputError != 0 || (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0);
    }
    while (sentFrom < pending.size()) {
      const ssize_t n = write(quickFd, pending.data() + sentFrom, pending.size() - sentFrom);
      if (n > 0) {
        sentFrom += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait) return false;
        struct pollfd p = {quickFd, POLLOUT, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) {
          outputError = errno;
          break;
        }
      } else {
        outputError = n == 0 ? EIO : errno;
        break;
      }
    }
    pending.clear();
    sentFrom = 0;
    return true;
  }

  // The terminal on standard output opened again, non-blocking: its own
  // open file, so the shell's, which it shares, keeps its flags.
  void OpenQuickFd() {
    const char* name = ttyname(STDOUT_FILENO);
    if (!name) return;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat mine, theirs;
    if (fd >= 0 && fstat(fd, &mine) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 &&
        S_ISCHR(mine.st_mode) && mine.st_rdev == theirs.st_rdev) {
      quickFd = fd;
    } else if (fd >= 0) {
      close(fd);
    }
  }

  // Waits, a short while at most, until the reader of the transcript's
  // pipe has taken what went into it, so that the typing is echoed on the
  // terminal after the rows before it, not in front of them. A reader that
  // takes nothing in that while is not waited for again until it has
  // caught up.
  void AwaitTranscriptShown() {
    constexpr int kMostWaitMs = 2000;
    constexpr int kStepMs = 5;
    // A reader that has just taken the last bytes has yet to write them
    // out: a moment more, so that they reach the terminal first. On a
    // loaded machine that reader may wait tens of milliseconds for its
    // turn (20 were once too few beside the sanitizer tests).
    constexpr int kSettleMs = 50;
    int unread = 0;
    for (int waited = 0;; waited += kStepMs) {
      if (ioctl(STDOUT_FILENO, FIONREAD, &unread) != 0 || unread == 0) {
        if (waited > 0) poll(nullptr, 0, kSettleMs);
        readerBehind = false;
        return;
      }
      if (readerBehind || waited >= kMostWaitMs) break;
      poll(nullptr, 0, kStepMs);
    }
    readerBehind = true;
  }

  bool Prepare();
  void TakeSettings();
  bool TooSmall();
  void StartEcho();
  bool TakeWakeUps();
  void TakeTerminalBack();
  void ApplySize(bool repaint);
  void Close();

  Screen& screen;
  std::string programName;
  TerminalSignals signals;
  bool outputIsTty = false;
  bool outputIsTerminal = false;
  bool inputIsTerminal = false;
  // The keyboard is a terminal, to be put in raw mode; and its settings
  // have been saved (in the foreground: see Prepare).
  bool rawMode = false;
  bool settingsSaved = false;
  // The settings found, which every way out puts back, and their raw mode.
  struct termios saved {};
  struct termios raw {};
  int outputError = 0;
  Phase phase = Phase::kNew;
  int wakeRead = -1;
  int wakeWrite = -1;
  int echoFd = -1;
  bool ownEchoFd = false;
  int quickFd = -1;
  std::string pending;
  std::size_t sentFrom = 0;
  bool readerBehind = false;
  TerminalOutput terminal;
  TranscriptOutput transcript;
  std::optional<TypingEcho> echo;
  // The echo takes the transcript for shown on its terminal (a pipe's).
  bool transcriptShown = false;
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

// The keyboard's terminal shows the typing while the screen goes elsewhere.
// The echo is written where the keys come from: standard input itself when
// it is open for writing too, as a terminal that a shell hands on usually
// is; otherwise the same terminal opened again by its name. /dev/tty would
// be the controlling terminal, which need not be the keyboard.
void TerminalSession::State::StartEcho() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) {
    echoFd = STDIN_FILENO;
  } else if (const char* name = ttyname(STDIN_FILENO)) {
    echoFd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ownEchoFd = echoFd >= 0;
  }
  if (echoFd < 0) return;
  transcriptShown = OutputMayReachTheTerminal();
  echo.emplace(
      screen, transcript, [this](std::string_view bytes) { WriteTerminal(echoFd, bytes, false); },
      transcriptShown);
  if (transcriptShown && OutputIsPipe()) echo->beforeDraw = [this] { AwaitTranscriptShown(); };
}

bool TerminalSession::State::Prepare() {
  if (phase == Phase::kPrepared) return true;
  if (phase != Phase::kNew) return false;
  if (outputIsTerminal && TooSmall()) {
    phase = Phase::kRefused;
    return false;
  }

  struct termios found;
  rawMode = inputIsTerminal && tcgetattr(STDIN_FILENO, &found) == 0;
  if (rawMode && !outputIsTty) StartEcho();
  if (outputIsTerminal) {
    signals.SetRestoreBytes(STDOUT_FILENO,
                            TerminalOutput::RestoreSequence(State::LinuxConsole()) + "\r\n");
  } else if (echo) {
    // The shell's next words start a line of their own.
    signals.SetRestoreBytes(echoFd, "\r\n");
  }
  if (outputIsTerminal) OpenQuickFd();
  if (outputIsTerminal || rawMode) {
    int fds[2];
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
  // Only a wake-up can end a stop's hold on the screen and the keys: job
  // control needs the pipe. It watches the keyboard's terminal, or else
  // the screen's.
  const int jobControlFd = wakeWrite < 0 ? -1 : rawMode ? STDIN_FILENO : STDOUT_FILENO;
  const bool background = signals.Install(wakeWrite, outputIsTerminal, jobControlFd);
  // Started in the background, the terminal's settings are the shell's,
  // not those that the shell gives a job: they are read when the terminal
  // is taken back.
  if (rawMode && !background) TakeSettings();
  screen.SetObserver(&Observer());
  phase = Phase::kPrepared;
  return true;
}

void TerminalSession::State::Close() {
  if (phase != Phase::kPrepared) {
    // The help screens and usage texts are written without a Prepare.
    signals.RestoreWriteSignals();
    phase = Phase::kClosed;
    return;
  }
  {
    StopHeldBack held;
    // A resize or a continue that the program had no key wait to notice
    // still decides how the last screen is shown.
    const bool woken = TakeWakeUps();
    if (signals.Away()) {
      TakeTerminalBack();
    } else if (woken) {
      ApplySize(false);
    }
    // Left to the shell, the terminal gets nothing more: the output drops
    // what the end would show.
    const bool terminalOurs = !signals.Away();
    // With no memory left for the last screen's update, the terminal is
    // put back all the same.
    try {
      screen.Finish();
    } catch (const std::bad_alloc&) {
    }
    // The echo leaves the end of each row to the transcript, which a pipe's
    // reader shows on this terminal; a transcript that could not be written
    // (the reader gone) ended nothing: end the line, so that the shell's
    // words start one of their own.
    if (echo && transcriptShown && outputError != 0) WriteTerminal(echoFd, "\r\n", false);
    screen.SetObserver(nullptr);
    if (settingsSaved && terminalOurs) SetSettings(STDIN_FILENO, TCSADRAIN, saved);
    signals.Remove();
  }
  signals.RestoreWriteSignals();
  if (wakeRead >= 0) {
    close(wakeRead);
    close(wakeWrite);
    wakeRead = wakeWrite = -1;
  }
  echo.reset();
  if (quickFd >= 0) close(quickFd);
  quickFd = -1;
  pending.clear();
  sentFrom = 0;
  if (ownEchoFd) close(echoFd);
  echoFd = -1;
  ownEchoFd = false;
  rawMode = false;
  settingsSaved = false;
  phase = Phase::kClosed;
}

// Saves the terminal's settings, which every way out puts back, and makes
// the raw mode of them the terminal's.
void TerminalSession::State::TakeSettings() {
  struct termios found;
  if (tcgetattr(STDIN_FILENO, &found) != 0) return;
  saved = found;
  raw = found;
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  // A transcript on a terminal (TERM=dumb), and the typing echoed beside
  // a transcript, keep their line ends.
  if (outputIsTerminal) raw.c_oflag &= ~OPOST;
  raw.c_cflag &= ~CSIZE;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  settingsSaved = true;
  signals.SetSavedSettings(saved);
  SetSettings(STDIN_FILENO, TCSANOW, raw);
}

bool TerminalSession::State::TakeWakeUps() {
  bool taken = false;
  char bytes[64];
  if (wakeRead >= 0)
    while (read(wakeRead, bytes, sizeof bytes) > 0) taken = true;
  return taken;
}

// After a stop or a continue: the terminal back in raw mode and the whole
// screen on it again, once the process is in the terminal's foreground.
void TerminalSession::State::TakeTerminalBack() {
  if (!signals.InForeground()) return;
  if (rawMode && !settingsSaved) {
    TakeSettings();
  } else if (rawMode) {
    SetSettings(STDIN_FILENO, TCSANOW, raw);
  }
  signals.TakenBack();
  ApplySize(true);
  if (echo) echo->Redraw();
}

void TerminalSession::State::ApplySize(bool repaint) {
  if (!outputIsTerminal) return;
  const struct winsize size = TerminalSize();
  if (repaint) {
    terminal.Repaint(size.ws_col, size.ws_row);
  } else {
    terminal.Resized(size.ws_col, size.ws_row);
  }
}

TerminalSession::TerminalSession(Screen& screen, std::string_view programName)
    : state_(std::make_unique<State>(screen, programName)) {}

TerminalSession::~TerminalSession() { Close(); }

bool TerminalSession::InputIsTerminal() const { return state_->inputIsTerminal; }

bool TerminalSession::Prepare() { return state_->Prepare(); }

int TerminalSession::WakeFd() const {
  return state_->phase == State::Phase::kPrepared ? state_->wakeRead : -1;
}

void TerminalSession::OnWakeUp() {
  StopHeldBack held;
  state_->TakeWakeUps();
  if (state_->phase != State::Phase::kPrepared) return;
  if (state_->signals.Away()) {
    state_->TakeTerminalBack();
  } else {
    state_->ApplySize(false);
  }
}

bool TerminalSession::ScreenOnHold() const {
  return state_->terminal.TooSmall() || state_->signals.Away();
}

bool TerminalSession::TerminalAway() const {
  return state_->phase == State::Phase::kPrepared && state_->signals.Away();
}

void TerminalSession::Close() { state_->Close(); }

void TerminalSession::WriteStandardOutput(std::string_view text) {
  state_->Write(STDOUT_FILENO, text);
}

void TerminalSession::WriteStandardError(std::string_view text) {
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

int TerminalSession::OutputError() const { return state_->outputError; }

}  // namespace wordkit
