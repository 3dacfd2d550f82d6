#include "terminal/fd_keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace wordkit {

FdKeyboard::FdKeyboard(int fd, Mode mode) : fd_(fd), mode_(mode), decoder_(mode) {}

bool FdKeyboard::KeyPressed() {
  if (keys_.empty() && !ended_) {
    Wait(0);
    if (keys_.empty() && EscapeTimeLeft() == 0) decoder_.Timeout(keys_);
  }
  return !keys_.empty();
}

int FdKeyboard::ReadKey() {
  if (beforeRead) beforeRead();
  for (;;) {
    if (!keys_.empty() && !KeysHeld()) {
      int key = keys_.front();
      keys_.pop_front();
      scanCodeNext_ = key == 0 && !scanCodeNext_;
      return key;
    }
    if (ended_) return kEndOfInput;
    int timeLeft = EscapeTimeLeft();
    if (timeLeft == 0) {
      decoder_.Timeout(keys_);
      continue;
    }
    Wait(timeLeft);
  }
}

void FdKeyboard::Flush() {
  if (mode_ == Mode::kPipe) return;
  // Take in what has already arrived, without waiting; the bound keeps a
  // key held down from keeping us here.
  for (int i = 0; i < 64 && !ended_; ++i)
    if (Wait(0) == Poll::kNothing) break;
  keys_.clear();
  scanCodeNext_ = false;
  decoder_.DiscardPending();
}

FdKeyboard::Poll FdKeyboard::Wait(int timeoutMs) {
  if (wakeFd_ >= 0 && inputAway && inputAway()) return WaitAway(timeoutMs);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  int ready = poll(fds, 2, timeoutMs);
  if (ready < 0) {
    // A signal (a resize or a continue among them) ends the wait; the
    // caller looks again.
    if (errno != EINTR && errno != EAGAIN) EndInput();
    return Poll::kActivity;
  }
  if (ready == 0) return Poll::kNothing;
  // onWake takes the wake-up bytes; without it they are left alone and the
  // descriptor is not watched again.
  if (fds[1].revents != 0) {
    if (onWake) {
      onWake();
    } else {
      wakeFd_ = -1;
    }
  }
  if (fds[0].revents != 0) ReadInput();
  return Poll::kActivity;
}

FdKeyboard::Poll FdKeyboard::WaitAway(int timeoutMs) {
  using std::chrono::steady_clock;
  const steady_clock::time_point due = lastLook_ + kAwayLook;
  const auto untilLook = std::chrono::ceil<std::chrono::milliseconds>(due - steady_clock::now());
  const int lookMs = static_cast<int>(std::max<std::int64_t>(untilLook.count(), 0));
  pollfd wake = {wakeFd_, POLLIN, 0};
  const int ready = poll(&wake, 1, timeoutMs < 0 ? lookMs : std::min(timeoutMs, lookMs));
  // A wake-up, a signal, or the time to look again.
  if (ready == 0 && steady_clock::now() < due) return Poll::kNothing;
  lastLook_ = steady_clock::now();
  if (onWake) {
    onWake();
  } else {
    wakeFd_ = -1;
  }
  return Poll::kActivity;
}

bool FdKeyboard::KeysHeld() {
  // Once the input has ended no wake-up can be waited for: what is left goes.
  return !scanCodeNext_ && !ended_ && wakeFd_ >= 0 && holdKeys && holdKeys();
}

int FdKeyboard::EscapeTimeLeft() const {
  if (mode_ != Mode::kTerminal || !decoder_.EscapePending()) return -1;
  auto left = kEscapeDelay - (std::chrono::steady_clock::now() - lastInput_);
  if (left <= left.zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void FdKeyboard::ReadInput() {
  char buffer[4096];
  ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got > 0) {
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), keys_);
    lastInput_ = std::chrono::steady_clock::now();
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    // End of file, a hang-up or a failed read: no more keys will come.
    EndInput();
  }
}

void FdKeyboard::EndInput() {
  decoder_.Finish(keys_);
  ended_ = true;
}

}  // namespace wordkit
