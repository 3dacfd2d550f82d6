#include "terminal/fd_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace wordkit {
namespace {

using namespace std::chrono_literals;
using Mode = FdKeyboard::Mode;

void Put(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Every key until the end of the input.
std::vector<int> ReadAll(Keyboard& keyboard) {
  std::vector<int> keys;
  for (int key; (key = keyboard.ReadKey()) != kEndOfInput;) keys.push_back(key);
  return keys;
}

// While a test's keyboard input is open: a key wait that a fault leaves
// waiting ends the test within 10 s, by the alarm's signal, instead of
// hanging it.
class WaitLimit {
 public:
  WaitLimit() { alarm(10); }
  ~WaitLimit() { alarm(0); }
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;
};

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(ends_), 0); }
  ~Pipe() {
    CloseWriter();
    close(ends_[0]);
  }
  int Reader() const { return ends_[0]; }
  int Writer() const { return ends_[1]; }
  void CloseWriter() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  WaitLimit limit_;
  int ends_[2] = {-1, -1};
};

// A pseudo-terminal in raw mode: the test types at the master, the keyboard
// reads the slave, as a program reads its terminal.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    termios raw;
    EXPECT_EQ(tcgetattr(slave_, &raw), 0);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    EXPECT_EQ(tcsetattr(slave_, TCSANOW, &raw), 0);
  }
  ~Pty() {
    CloseMaster();
    close(slave_);
  }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // The terminal passes typed bytes on asynchronously: wait until they
  // can be read.
  void AwaitInput() const {
    pollfd p = {slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
  }

 private:
  WaitLimit limit_;
  int master_ = -1;
  int slave_ = -1;
};

TEST(FdKeyboardTest, PipeDecodesKeysUntilTheEnd) {
  Pipe pipe;
  Put(pipe.Writer(), "ab\r\nc\n\x1b[A\x7f\x1b");
  pipe.CloseWriter();
  FdKeyboard keyboard(pipe.Reader(), Mode::kPipe);
  EXPECT_EQ(ReadAll(keyboard), (std::vector<int>{'a', 'b', 13, 'c', 13, 0, 72, 8, 27}));
  EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
  EXPECT_FALSE(keyboard.KeyPressed());
}

TEST(FdKeyboardTest, PipeNeverTimesAnEscape) {
  Pipe pipe;
  FdKeyboard keyboard(pipe.Reader(), Mode::kPipe);
  Put(pipe.Writer(), "\x1b");
  EXPECT_FALSE(keyboard.KeyPressed());
  std::this_thread::sleep_for(60ms);
  EXPECT_FALSE(keyboard.KeyPressed());
  // Whatever follows, however late, still belongs to the ESC.
  Put(pipe.Writer(), "[B");
  EXPECT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 0);
  EXPECT_TRUE(keyboard.KeyPressed());
  EXPECT_EQ(keyboard.ReadKey(), 80);
}

TEST(FdKeyboardTest, PipeFlushKeepsTheScriptsAnswers) {
  Pipe pipe;
  Put(pipe.Writer(), "y\nn\n");
  pipe.CloseWriter();
  FdKeyboard keyboard(pipe.Reader(), Mode::kPipe);
  EXPECT_EQ(keyboard.ReadKey(), 'y');
  keyboard.Flush();
  EXPECT_EQ(ReadAll(keyboard), (std::vector<int>{13, 'n', 13}));
}

TEST(FdKeyboardTest, ReadErrorEndsTheInput) {
  // Reading a directory fails with EISDIR although poll calls it readable.
  int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  FdKeyboard keyboard(dir, Mode::kPipe);
  EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
  EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
  close(dir);
}

TEST(FdKeyboardTest, AResizeRunsItsHookInTheWait) {
  Pipe pipe;
  Pipe resize;
  FdKeyboard keyboard(pipe.Reader(), Mode::kPipe);
  keyboard.SetWakeFd(resize.Reader());
  int resizes = 0;
  // The hook types a key, so ReadKey returns only if it ran.
  keyboard.onWake = [&] {
    ++resizes;
    char bytes[8];
    EXPECT_EQ(read(resize.Reader(), bytes, sizeof bytes), 2);
    Put(pipe.Writer(), "r");
  };
  // Two signals before the wait make one repaint.
  Put(resize.Writer(), "!!");
  EXPECT_EQ(keyboard.ReadKey(), 'r');
  EXPECT_EQ(resizes, 1);

  // A key already waiting is returned without another repaint.
  Put(pipe.Writer(), "k");
  EXPECT_EQ(keyboard.ReadKey(), 'k');
  EXPECT_EQ(resizes, 1);
}

TEST(FdKeyboardTest, HeldKeysWaitForTheResizeThatEndsTheHold) {
  Pipe pipe;
  Pipe resize;
  FdKeyboard keyboard(pipe.Reader(), Mode::kPipe);
  keyboard.SetWakeFd(resize.Reader());
  bool small = true;
  int resizes = 0;
  keyboard.holdKeys = [&] { return small; };
  // The first resize leaves the window small, the second makes it large.
  keyboard.onWake = [&] {
    char bytes[8];
    EXPECT_EQ(read(resize.Reader(), bytes, sizeof bytes), 1);
    if (++resizes == 1)
      Put(resize.Writer(), "!");
    else
      small = false;
  };
  Put(pipe.Writer(), "\x1b[Ab");
  Put(resize.Writer(), "!");
  EXPECT_EQ(keyboard.ReadKey(), 0);
  EXPECT_EQ(resizes, 2);
  // The scan code behind a 0 belongs to the key already handed out.
  small = true;
  EXPECT_EQ(keyboard.ReadKey(), 72);
  // Once the input has ended no resize can come: the rest is not held.
  pipe.CloseWriter();
  EXPECT_EQ(keyboard.ReadKey(), 'b');
  EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
  EXPECT_EQ(resizes, 2);
}

// Bytes waiting to be read in `fd`.
int Unread(int fd) {
  int count = -1;
  EXPECT_EQ(ioctl(fd, FIONREAD, &count), 0);
  return count;
}

TEST(FdKeyboardTest, AnInputAwayIsNeitherReadNorWatchedAndLookedAtEveryTenthOfASecond) {
  Pipe pipe;
  Pipe wake;
  FdKeyboard keyboard(pipe.Reader(), Mode::kPipe);
  keyboard.SetWakeFd(wake.Reader());
  bool away = true;
  std::vector<std::chrono::steady_clock::time_point> looks;
  // The keys are not held: what is read goes out at once.
  keyboard.inputAway = [&] { return away; };
  // The third look finds the process back.
  keyboard.onWake = [&] {
    looks.push_back(std::chrono::steady_clock::now());
    EXPECT_EQ(Unread(pipe.Reader()), 1) << "the input was read while away";
    if (looks.size() == 3) away = false;
  };
  Put(pipe.Writer(), "k");
  // Asking without waiting, however often, reads nothing and looks at most
  // once in a tenth of a second.
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(keyboard.KeyPressed());
  keyboard.Flush();
  EXPECT_EQ(looks.size(), 1u);
  EXPECT_EQ(keyboard.ReadKey(), 'k');
  ASSERT_EQ(looks.size(), 3u);
  for (std::size_t i = 1; i < looks.size(); ++i)
    EXPECT_GE(looks[i] - looks[i - 1], FdKeyboard::kAwayLook - 1ms);

  // A wake-up (a SIGCONT) is looked at at once, though the last look was
  // a moment ago.
  away = true;
  looks.clear();
  keyboard.onWake = [&] {
    char bytes[8];
    EXPECT_EQ(read(wake.Reader(), bytes, sizeof bytes), 1);
    looks.push_back(std::chrono::steady_clock::now());
    away = false;
  };
  Put(pipe.Writer(), "m");
  Put(wake.Writer(), "w");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard.ReadKey(), 'm');
  EXPECT_EQ(looks.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, FdKeyboard::kAwayLook / 2);
}

TEST(FdKeyboardTest, TerminalLoneEscAfterSilence) {
  Pty pty;
  FdKeyboard keyboard(pty.Slave(), Mode::kTerminal);
  auto start = std::chrono::steady_clock::now();
  Put(pty.Master(), "\x1b");
  EXPECT_EQ(keyboard.ReadKey(), 27);
  EXPECT_GE(std::chrono::steady_clock::now() - start, FdKeyboard::kEscapeDelay);
  EXPECT_FALSE(keyboard.KeyPressed());

  // An open sequence that the silence closes is one refused key; what comes
  // later is a key of its own.
  Put(pty.Master(), "\x1b[");
  EXPECT_EQ(keyboard.ReadKey(), 0);
  EXPECT_EQ(keyboard.ReadKey(), scan::kRefused);
  Put(pty.Master(), "A");
  EXPECT_EQ(keyboard.ReadKey(), 'A');
}

TEST(FdKeyboardTest, TerminalJoinsASequenceSplitAcrossWrites) {
  Pty pty;
  FdKeyboard keyboard(pty.Slave(), Mode::kTerminal);
  std::thread typist([&] {
    Put(pty.Master(), "\x1b[");
    std::this_thread::sleep_for(5ms);
    Put(pty.Master(), "A");
  });
  int first = keyboard.ReadKey();
  int second = keyboard.ReadKey();
  typist.join();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, scan::kUp);
}

TEST(FdKeyboardTest, TerminalFlushDiscardsTypedAhead) {
  Pty pty;
  FdKeyboard keyboard(pty.Slave(), Mode::kTerminal);
  // Decoded keys and bytes not yet read both go.
  Put(pty.Master(), "ab");
  pty.AwaitInput();
  ASSERT_TRUE(keyboard.KeyPressed());
  Put(pty.Master(), "cd");
  pty.AwaitInput();
  keyboard.Flush();
  EXPECT_FALSE(keyboard.KeyPressed());
  Put(pty.Master(), "z");
  EXPECT_EQ(keyboard.ReadKey(), 'z');

  // The tail of a half-received sequence does not come through as text.
  Put(pty.Master(), "\x1b[1");
  pty.AwaitInput();
  EXPECT_FALSE(keyboard.KeyPressed());
  keyboard.Flush();
  Put(pty.Master(), ";5Aq");
  EXPECT_EQ(keyboard.ReadKey(), 'q');
}

TEST(FdKeyboardTest, TerminalHangUpEndsTheInput) {
  Pty pty;
  FdKeyboard keyboard(pty.Slave(), Mode::kTerminal);
  Put(pty.Master(), "x\x1b");
  pty.AwaitInput();
  EXPECT_EQ(keyboard.ReadKey(), 'x');
  pty.CloseMaster();
  // The ESC held back is still the Esc key, then the input has ended.
  EXPECT_EQ(keyboard.ReadKey(), 27);
  EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
  EXPECT_EQ(keyboard.ReadKey(), kEndOfInput);
}

}  // namespace
}  // namespace wordkit
