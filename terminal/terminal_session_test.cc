#include "terminal/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <string>

#include "terminal/terminal_signals.h"

namespace wordkit {
namespace {

// Where the child's cleanup routine reports; set in the child only.
int cleanupReportFd = -1;

void ReportCleanup() {
  const char c = 'C';
  (void)!write(cleanupReportFd, &c, 1);
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads what is there, waiting up to `ms` for more each time.
std::string ReadAvailable(int fd, int ms) {
  std::string text;
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The status of a child once it has ended, waiting 10 s at most: one that
// is still running then is a failure, and is killed.
int WaitForChild(pid_t pid) {
  int status = 0;
  for (int waited = 0; waited < 10000; waited += 5) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(5000);
  }
  ADD_FAILURE() << "the child did not end within 10 s";
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

// A child process whose standard streams are a new pseudo-terminal of the
// given size, TERM=xterm; `body` runs there and its result is the exit code.
class PtyChild {
 public:
  PtyChild(int columns, int rows) {
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0 && pipe(report_) == 0 &&
          pipe(go_) == 0 && tcgetattr(slave_, &before) == 0;
  }
  ~PtyChild() {
    for (int fd : {master_, slave_, report_[0], report_[1], go_[0], go_[1]})
      if (fd >= 0) close(fd);
  }
  bool Ok() const { return ok_; }

  template <typename Body>
  void Start(Body body) {
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      close(report_[0]);
      cleanupReportFd = report_[1];
      setenv("TERM", "xterm", 1);
      _exit(body(report_[1]));
    }
    close(report_[1]);
    report_[1] = -1;
  }
  // The next byte the child reports, or 0 when it ends without one.
  char Report() {
    char c = 0;
    pollfd p = {report_[0], POLLIN, 0};
    if (poll(&p, 1, 10000) == 1 && read(report_[0], &c, 1) != 1) c = 0;
    return c;
  }
  // A number the child reports as decimal digits and a line end; -1 when
  // none comes.
  long ReportedNumber() {
    std::string digits;
    for (char c; (c = Report()) != '\n';) {
      if (c == 0) return -1;
      digits += c;
    }
    return std::stol(digits);
  }
  // Lets the child go on from its WaitToGo.
  void Go() { (void)!write(go_[1], "g", 1); }
  // In the child: waits for the test's Go.
  void WaitToGo() {
    char c;
    (void)!read(go_[0], &c, 1);
  }
  int Wait() { return WaitForChild(pid_); }
  pid_t Pid() const { return pid_; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  termios before{};

 private:
  bool ok_ = false;
  int master_ = -1, slave_ = -1;
  int report_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// The ways a program ends without reaching its normal end.
TEST(TerminalSessionTest, EndingSignalsRestoreTheTerminal) {
  struct Case {
    int signal;
    // Sent as a key instead: the child then ends through std::terminate,
    // as an uncaught exception does.
    bool terminate;
  };
  const Case cases[] = {
      {SIGTERM, false},
      {SIGHUP, false},
      // Only from outside: in raw mode Ctrl-C is a key.
      {SIGINT, false},
      {SIGABRT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    PtyChild child(80, 25);
    ASSERT_TRUE(child.Ok());
    child.Start([](int report) {
      rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      Screen screen;
      TerminalSession session(screen, "wordfix");
      SetSignalCleanup(ReportCleanup);
      if (!session.InputIsTerminal() || !session.Prepare()) return 3;
      screen.SetMode();
      screen.Write("hello");
      screen.Sync();
      // A resize wakes the main flow through the wake descriptor.
      raise(SIGWINCH);
      pollfd p = {session.WakeFd(), POLLIN, 0};
      const bool woken = poll(&p, 1, 1000) == 1;
      session.OnWakeUp();
      const bool drained = poll(&p, 1, 0) == 0;
      const char ready = woken && drained ? 'R' : 'W';
      (void)!write(report, &ready, 1);
      // One key, without a line end.
      char key = 0;
      if (read(0, &key, 1) == 1 && key == 'x') std::terminate();
      for (;;) pause();
    });
    ASSERT_EQ(child.Report(), 'R');
    termios during{};
    ASSERT_EQ(tcgetattr(child.Slave(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cc[VMIN], 1);
    std::string shown = ReadAvailable(child.Master(), 100);
    EXPECT_NE(shown.find("hello"), std::string::npos);

    if (c.terminate)
      ASSERT_EQ(write(child.Master(), "x", 1), 1);
    else
      kill(child.Pid(), c.signal);
    EXPECT_EQ(child.Report(), 'C');  // the cleanup routine ran
    int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    termios after{};
    ASSERT_EQ(tcgetattr(child.Slave(), &after), 0);
    EXPECT_TRUE(SameSettings(child.before, after));
    std::string restored = ReadAvailable(child.Master(), 100);
    // std::terminate may say why on standard error first.
    const std::string restore =
        "\x1b[0m\x1b[0 q\x1b[?25h\x1b"
        "7\x1b[r\x1b"
        "8\r\n";
    ASSERT_GE(restored.size(), restore.size());
    EXPECT_EQ(restored.substr(restored.size() - restore.size()), restore);
    if (!c.terminate) {
      EXPECT_EQ(restored, restore);
    }
  }
}

// A session in the job of a shell with job control: the child, leading the
// terminal's session, plays the shell: it runs the session in a process
// group of its own in the terminal's foreground, takes the terminal back
// when the job stops, and gives it to the job again with SIGCONT.
int RunJob(int report) {
  Screen screen;
  TerminalSession session(screen, "wordfix");
  if (!session.Prepare()) return 3;
  screen.SetMode();
  screen.SetCursorShape({3, 7});
  screen.Write("hello");
  screen.Sync();
  (void)!write(report, "P", 1);
  for (;;) {
    // The keyboard waits while the screen is on hold.
    pollfd fds[2] = {{session.ScreenOnHold() ? -1 : 0, POLLIN, 0}, {session.WakeFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      const bool held = session.ScreenOnHold();
      session.OnWakeUp();
      if (held && !session.ScreenOnHold()) (void)!write(report, "R", 1);
    }
    char key = 0;
    if (fds[0].revents != 0 && read(0, &key, 1) == 1 && key == 'q') {
      session.Close();
      return 0;
    }
  }
}

TEST(TerminalSessionTest, AStoppedJobGivesTheTerminalBackAndTakesItAgainInTheForeground) {
  struct Case {
    const char* comment;
    int signal;
    // Continued in the background first, as `kill -CONT` of a stopped job does.
    bool background;
  };
  const Case cases[] = {
      {"SIGTSTP puts the terminal back, then the job goes on in the foreground", SIGTSTP, false},
      {"SIGTSTP; continued in the background, the job leaves the terminal alone", SIGTSTP, true},
      {"SIGSTOP cannot be caught: the job takes the terminal again all the same", SIGSTOP, true},
  };
  const std::string restore =
      "\x1b[0m\x1b[0 q\x1b[?25h\x1b"
      "7\x1b[r\x1b"
      "8\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    PtyChild child(80, 25);
    ASSERT_TRUE(child.Ok());
    child.Start([&c, &child](int report) {
      // The shell hands the terminal on from outside its foreground.
      signal(SIGTTOU, SIG_IGN);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_DFL);
        while (tcgetpgrp(0) != getpgrp()) usleep(1000);
        _exit(RunJob(report));
      }
      setpgid(job, job);
      tcsetpgrp(0, job);
      const std::string pid = std::to_string(job) + "\n";
      (void)!write(report, pid.data(), pid.size());
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return 4;
      termios stopped{};
      tcgetattr(0, &stopped);
      (void)!write(report, SameSettings(stopped, child.before) ? "T" : "t", 1);
      tcsetpgrp(0, getpgrp());
      child.WaitToGo();
      if (c.background) {
        kill(job, SIGCONT);
        usleep(300000);
        // Hands off: the settings as they were, and no stop for touching
        // them from the background (SIGTTOU).
        termios now{};
        tcgetattr(0, &now);
        const bool running = waitpid(job, &status, WUNTRACED | WNOHANG) == 0;
        (void)!write(report, running && SameSettings(now, stopped) ? "B" : "b", 1);
        child.WaitToGo();
      }
      tcsetpgrp(0, job);
      kill(job, SIGCONT);
      if (waitpid(job, &status, 0) != job) return 5;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 6;
    });
    const long job = child.ReportedNumber();
    ASSERT_GT(job, 0);
    ASSERT_EQ(child.Report(), 'P');
    EXPECT_NE(ReadAvailable(child.Master(), 100).find("hello"), std::string::npos);
    kill(static_cast<pid_t>(job), c.signal);
    // Stopped: the terminal as it was found, unless nothing could run.
    EXPECT_EQ(child.Report(), c.signal == SIGTSTP ? 'T' : 't');
    EXPECT_EQ(ReadAvailable(child.Master(), 100), c.signal == SIGTSTP ? restore : "");
    child.Go();
    if (c.background) {
      EXPECT_EQ(child.Report(), 'B');
      EXPECT_EQ(ReadAvailable(child.Master(), 100), "");
      child.Go();
    }
    // In the foreground again: raw mode, and the whole screen.
    ASSERT_EQ(child.Report(), 'R');
    termios during{};
    ASSERT_EQ(tcgetattr(child.Slave(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    const std::string repaint = ReadAvailable(child.Master(), 100);
    for (const char* part : {"\x1b[2J", "\x1b[rhello", "\x1b[1 q", "\x1b[?25h"})
      EXPECT_NE(repaint.find(part), std::string::npos) << part << " not in " << repaint;
    // A key reaches the program.
    ASSERT_EQ(write(child.Master(), "q", 1), 1);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(child.Slave(), &after), 0);
    EXPECT_TRUE(SameSettings(child.before, after));
  }
}

TEST(TerminalSessionTest, NormalCloseRestoresTheTerminal) {
  PtyChild child(100, 40);
  ASSERT_TRUE(child.Ok());
  child.Start([](int) {
    Screen screen;
    TerminalSession session(screen, "wordjoin");
    if (!session.Prepare()) return 3;
    screen.SetMode();
    screen.Write("closing line");
    session.Close();
    session.Close();
    return 0;
  });
  int status = child.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(child.Slave(), &after), 0);
  EXPECT_TRUE(SameSettings(child.before, after));
  EXPECT_EQ(ReadAvailable(child.Master(), 200),
            "\x1b[0;37;40m\x1b[2J\x1b[rclosing line"
            "\x1b[0m\x1b[0 q\x1b[?25h\x1b"
            "7\x1b[r\x1b"
            "8\r\n");
}

TEST(TerminalSessionTest, RefusesASmallTerminal) {
  struct Case {
    int columns, rows;
  };
  const Case cases[] = {{79, 25}, {80, 24}};
  for (const Case& c : cases) {
    PtyChild child(c.columns, c.rows);
    ASSERT_TRUE(child.Ok());
    child.Start([](int) {
      Screen screen;
      TerminalSession session(screen, "wordfix");
      return session.Prepare() ? 0 : 3;
    });
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    termios after{};
    ASSERT_EQ(tcgetattr(child.Slave(), &after), 0);
    EXPECT_TRUE(SameSettings(child.before, after));
    // Only the message, with the terminal's own line end.
    EXPECT_EQ(ReadAvailable(child.Master(), 200),
              "wordfix: the terminal has " + std::to_string(c.columns) + " columns and " +
                  std::to_string(c.rows) +
                  " lines; at least 80 columns and 25 lines are needed\r\n");
  }
}

// What SIGPIPE and SIGXFSZ do before a session: a handler of the caller's,
// which the session must give back.
void CallersHandler(int) {}

std::string ErrorName(int error) {
  const char* name = strerrorname_np(error);
  return name ? name : std::to_string(error);
}

std::string Disposition(int signalNumber) {
  struct sigaction now {};
  sigaction(signalNumber, nullptr, &now);
  if (now.sa_handler == SIG_IGN) return "ignored";
  if (now.sa_handler == CallersHandler) return "caller's";
  return "other";
}

// While a session is open, SIGPIPE and SIGXFSZ are ignored, so that a write
// to a pipe that nobody reads or past the file-size limit fails with an
// error instead of ending the process; the first failed write to standard
// output is the one the session gives, whether the screen or
// WriteStandardOutput made it; Close gives both signals back as they were,
// with or without a Prepare (the help screens are written without one).
TEST(TerminalSessionTest, FailedWritesAreErrorsWhileTheSessionIsOpen) {
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "not prepared");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      struct sigaction caller {};
      caller.sa_handler = CallersHandler;
      sigemptyset(&caller.sa_mask);
      sigaction(SIGPIPE, &caller, nullptr);
      sigaction(SIGXFSZ, &caller, nullptr);
      int unread[2];
      if (pipe(unread) != 0) _exit(3);
      close(unread[0]);
      dup2(unread[1], STDOUT_FILENO);
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);

      std::string result;
      {
        Screen screen;
        TerminalSession session(screen, "wordfix");
        result += Disposition(SIGPIPE) + "," + Disposition(SIGXFSZ) + ",";
        if (prepared) {
          if (!session.Prepare()) _exit(3);
          screen.SetMode();
          screen.WriteLine("lost");
          screen.Sync();
        } else {
          session.WriteStandardOutput("lost");
        }
        result += ErrorName(session.OutputError()) + ",";
        // A later failure of another kind does not replace the first.
        dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        session.WriteStandardOutput("also lost");
        result += ErrorName(session.OutputError()) + ",";
        session.Close();
        result += Disposition(SIGPIPE) + "," + Disposition(SIGXFSZ);
      }
      (void)!write(report[1], result.data(), result.size());
      _exit(0);
    }
    close(report[1]);
    const std::string result = ReadAvailable(report[0], 10000);
    close(report[0]);
    const int status = WaitForChild(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(result, "ignored,ignored,EPIPE,EPIPE,caller's,caller's");
  }
}

}  // namespace
}  // namespace wordkit
