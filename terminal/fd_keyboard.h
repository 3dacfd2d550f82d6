// The keyboard over a file descriptor, normally standard input: a terminal
// that the caller has put into raw mode, or a pipe or file of answers.
//
// Bytes are read with read(2) as poll(2) reports them, never through a
// buffered stream, and decoded by KeyDecoder. At a terminal a lone Esc is
// told from the start of an escape sequence by a short silence; from a pipe
// nothing is ever timed, so the keys do not depend on how the writer
// paces its bytes.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

#include "terminal/key_decoder.h"
#include "terminal/keyboard.h"

namespace wordkit {

class FdKeyboard : public Keyboard {
 public:
  using Mode = KeyDecoder::Mode;

  // How long a terminal must be silent before an open escape sequence is
  // taken as complete.
  static constexpr std::chrono::milliseconds kEscapeDelay{25};
  // How often, at most, a wait asks onWake to look at the process's place
  // while the input is away (see inputAway).
  static constexpr std::chrono::milliseconds kAwayLook{100};

  // Reads `fd`, which stays open and is not made non-blocking: it is
  // shared with the shell.
  FdKeyboard(int fd, Mode mode);
  FdKeyboard(const FdKeyboard&) = delete;
  FdKeyboard& operator=(const FdKeyboard&) = delete;

  // True when a key code is waiting; reads what the descriptor already
  // holds, never blocks. False once the input has ended and every key has
  // been read.
  bool KeyPressed() override;
  // Waits for the next key code; kEndOfInput once the input has ended (end
  // of file, a hang-up, a read error), and at every call after that.
  int ReadKey() override;
  // At a terminal: discards the decoded keys, the bytes that can be read
  // without waiting, and whatever a half-received key becomes once the rest
  // of it arrives. From a pipe: discards nothing, since what is waiting
  // there are the script's answers to the questions still to come.
  void Flush() override;

  // A descriptor that becomes readable when the screen has to be shown
  // again (the terminal session's wake-up pipe, which its handlers of
  // SIGWINCH and SIGCONT write); the wait watches it and onWake takes its
  // bytes. -1 for none.
  void SetWakeFd(int fd) { wakeFd_ = fd; }

  // Called when the wake-up descriptor has a byte, the window having been
  // resized or the process continued, and every kAwayLook while the input
  // is away; ReadKey then goes on waiting for its key.
  std::function<void()> onWake;

  // While this returns true (the terminal is the shell's after a stop, or
  // the process runs in the background), the input is neither read nor
  // watched: a read would stop the process (SIGTTIN) or take keys typed at
  // the shell. The waits sleep on the wake-up descriptor alone and call
  // onWake at most every kAwayLook, so that it can find the process back
  // in the foreground without a wake-up too, and take the terminal back.
  // Only with a wake-up descriptor, since only onWake can end it.
  std::function<bool()> inputAway;

  // While this returns true (the screen cannot be shown: the window is too
  // small, or the terminal is the shell's after a stop), ReadKey hands out
  // no new key: it goes on reading the input, which waits decoded, and
  // taking wake-ups until it returns false. The scan code behind a 0
  // already handed out is never held. Only with a wake-up descriptor, since
  // only a wake-up can end the hold.
  std::function<bool()> holdKeys;

  // Called as each ReadKey begins, before a key is handed out or waited
  // for: a wait for a key is where the program can end safely, between
  // its steps, and this may end it there (by throwing).
  std::function<void()> beforeRead;

 private:
  enum class Poll { kNothing, kActivity };
  // Waits up to `timeoutMs` (-1 for ever) for input or a wake-up, and
  // takes what came: bytes, the end of the input, a wake-up.
  Poll Wait(int timeoutMs);
  // Wait's course while the input is away.
  Poll WaitAway(int timeoutMs);
  // Milliseconds of silence still needed before an open escape sequence is
  // closed; -1 when none is open or nothing is timed.
  int EscapeTimeLeft() const;
  bool KeysHeld();
  void ReadInput();
  void EndInput();

  int fd_;
  Mode mode_;
  KeyDecoder decoder_;
  std::deque<int> keys_;
  bool ended_ = false;
  // The last code handed out was the 0 in front of a scan code.
  bool scanCodeNext_ = false;
  int wakeFd_ = -1;
  std::chrono::steady_clock::time_point lastInput_;
  // When onWake last looked at the process's place for an away input.
  std::chrono::steady_clock::time_point lastLook_;
};

}  // namespace wordkit
