// The typing echoed on the keyboard's terminal while the screen goes to a
// transcript (`wordfix | tee log`, `wordfix > log`): raw mode turns the
// terminal's own echo off, and the program's keys need it off, so the
// program echoes. At each wait for a key the cursor's row as it stands,
// prompt and input line, is drawn over the terminal's current line, with
// the terminal's cursor where the screen's is.
//
// The line is shared with the transcript as the terminal shows it, which
// holds the part of a prompt's row that the transcript sends early (see
// TranscriptOutput). The echo draws nothing while the row is just that
// part, so that both never write the same line at the same moment; when
// the row is left it puts the line back to that part, which the rest of
// the row, coming through the transcript, completes: each row shows once.
// A pipe's reader usually shows the transcript on this same terminal (tee,
// cat), so the transcript in a pipe is taken as shown. Into a file nothing
// would show, not even the messages that a question follows, so the echo
// writes a copy of the transcript to the terminal itself.
//
// Sequences sent, besides the copy's plain text: CR, CSI K (erase to the
// end of the line), CSI n D (cursor left n).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/screen.h"
#include "terminal/transcript_output.h"

namespace wordkit {

class TypingEcho : public ScreenObserver {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Watches the screen on behalf of `transcript`, which gets every event
  // too. `transcriptShown`: the transcript goes where it may show on the
  // terminal (a pipe or a socket).
  TypingEcho(const Screen& screen, TranscriptOutput& transcript, Sink sink, bool transcriptShown);

  void ModeSet() override;
  void WindowSet() override;
  void WindowCleared() override;
  void RowLeft(int row) override;
  void BeforeScroll() override;
  void Scrolled() override;
  void Bell() override;
  void Sync() override;
  void Finish() override;

  // Called before the echo draws on the terminal: the session waits there
  // for the transcript's reader to show what went before.
  std::function<void()> beforeDraw;

  // The terminal was used by another program meanwhile (the shell, while
  // this one was stopped): the line shows nothing of the row any more, so
  // the cursor's row is drawn whole, now.
  void Redraw();

 private:
  // The transcript as the terminal shows it.
  const TranscriptOutput& Shown() const { return copy_ ? *copy_ : transcript_; }
  void Draw();
  // The cursor leaves the row that the line shows.
  void LeaveLine();
  void Deliver();

  const Screen& screen_;
  TranscriptOutput& transcript_;
  Sink sink_;
  std::optional<TranscriptOutput> copy_;
  std::string out_;
  // The screen row that the terminal's line belongs to, -1 for none, and
  // whether the echo has drawn it there.
  int row_ = -1;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace wordkit
