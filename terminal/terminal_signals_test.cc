#include "terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

namespace wordkit {
namespace {

// What a signal does before the session: a handler of the caller's, which
// the session must give back.
void CallersHandler(int) {}

bool CallersHandlerOn(int signalNumber) {
  struct sigaction now {};
  sigaction(signalNumber, nullptr, &now);
  return now.sa_handler == CallersHandler;
}

constexpr int kEnding[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                           SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kJobAndResize[] = {SIGTSTP, SIGCONT, SIGWINCH};

// Install takes the ending signals always and the others only where they
// have work; Remove gives back every one it took, as the caller had it.
TEST(TerminalSignalsTest, RemoveGivesBackEveryDispositionThatInstallTook) {
  struct Case {
    const char* comment;
    bool wake, resizeWakes, jobControl;
  };
  const Case cases[] = {
      {"a terminal with job control: every signal is the session's", true, true, true},
      {"no wake pipe: no resize and no job control to handle", false, true, false},
      {"the keyboard a terminal, the screen a transcript: no resize", true, false, true},
  };
  struct sigaction before[NSIG] = {};
  for (int s : kEnding) sigaction(s, nullptr, &before[s]);
  for (int s : kJobAndResize) sigaction(s, nullptr, &before[s]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    struct sigaction caller {};
    caller.sa_handler = CallersHandler;
    sigemptyset(&caller.sa_mask);
    for (int s : kEnding) sigaction(s, &caller, nullptr);
    for (int s : kJobAndResize) sigaction(s, &caller, nullptr);
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    {
      TerminalSignals signals;
      // A pipe has no foreground group: the process counts as in the
      // foreground, and starts with the terminal its own.
      EXPECT_FALSE(
          signals.Install(c.wake ? wake[1] : -1, c.resizeWakes, c.jobControl ? wake[0] : -1));
      EXPECT_FALSE(signals.Away());
      for (int s : kEnding) EXPECT_FALSE(CallersHandlerOn(s)) << strsignal(s);
      EXPECT_EQ(CallersHandlerOn(SIGTSTP), !c.jobControl);
      EXPECT_EQ(CallersHandlerOn(SIGCONT), !c.jobControl);
      EXPECT_EQ(CallersHandlerOn(SIGWINCH), !(c.wake && c.resizeWakes));
      signals.Remove();
      for (int s : kEnding) EXPECT_TRUE(CallersHandlerOn(s)) << strsignal(s);
      for (int s : kJobAndResize) EXPECT_TRUE(CallersHandlerOn(s)) << strsignal(s);
    }
    close(wake[0]);
    close(wake[1]);
  }
  for (int s : kEnding) sigaction(s, &before[s], nullptr);
  for (int s : kJobAndResize) sigaction(s, &before[s], nullptr);
}

bool StopBlocked() {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGTSTP) == 1;
}

// A hold blocks SIGTSTP while it lasts and lets go only what it took: an
// inner hold leaves the stop blocked for the outer one, and a stop that the
// caller blocked stays blocked.
TEST(TerminalSignalsTest, AStopHeldBackIsLetGoOnlyByTheHoldThatTookIt) {
  for (const bool callerBlocked : {false, true}) {
    SCOPED_TRACE(callerBlocked ? "blocked by the caller" : "not blocked before");
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(callerBlocked ? SIG_BLOCK : SIG_UNBLOCK, &stop, nullptr);
    {
      StopHeldBack outer;
      EXPECT_TRUE(StopBlocked());
      {
        StopHeldBack inner;
        EXPECT_TRUE(StopBlocked());
      }
      EXPECT_TRUE(StopBlocked());
    }
    EXPECT_EQ(StopBlocked(), callerBlocked);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  }
}

}  // namespace
}  // namespace wordkit
