#include "terminal/typing_echo.h"

#include <algorithm>
#include <utility>

#include "base/cp437.h"

namespace wordkit {

TypingEcho::TypingEcho(const Screen& screen, TranscriptOutput& transcript, Sink sink,
                       bool transcriptShown)
    : screen_(screen), transcript_(transcript), sink_(std::move(sink)) {
  if (!transcriptShown) copy_.emplace(screen, sink_);
}

void TypingEcho::ModeSet() {
  LeaveLine();
  transcript_.ModeSet();
  if (copy_) copy_->ModeSet();
}

void TypingEcho::WindowSet() {
  transcript_.WindowSet();
  if (copy_) copy_->WindowSet();
}

void TypingEcho::WindowCleared() {
  LeaveLine();
  transcript_.WindowCleared();
  if (copy_) copy_->WindowCleared();
}

void TypingEcho::RowLeft(int row) {
  // The line goes back first: the rest of the row must find it so.
  if (row == row_) LeaveLine();
  transcript_.RowLeft(row);
  if (copy_) copy_->RowLeft(row);
}

void TypingEcho::BeforeScroll() {
  transcript_.BeforeScroll();
  if (copy_) copy_->BeforeScroll();
}

void TypingEcho::Scrolled() {
  transcript_.Scrolled();
  if (copy_) copy_->Scrolled();
}

void TypingEcho::Bell() {
  transcript_.Bell();
  if (copy_) copy_->Bell();
}

void TypingEcho::Sync() {
  transcript_.Sync();
  if (copy_) copy_->Sync();
  if (finished_) return;
  const int row = screen_.CursorRow();
  if (row != row_) {
    row_ = row;
    drawn_ = false;
  }
  // Until the row is more than the part that the transcript has sent of
  // it, the terminal shows all there is to see.
  if (drawn_ || WithoutTrailingBlanks(RowUtf8(screen_, row)) != Shown().SentEarly(row)) Draw();
  Deliver();
}

void TypingEcho::Finish() {
  if (screen_.CursorRow() == row_) LeaveLine();
  finished_ = true;
  transcript_.Finish();
  if (copy_) copy_->Finish();
}

void TypingEcho::Redraw() {
  if (finished_) return;
  row_ = screen_.CursorRow();
  Draw();
  Deliver();
}

void TypingEcho::Draw() {
  if (beforeDraw) beforeDraw();
  const int cursor = screen_.CursorColumn();
  int end = kScreenColumns;
  while (end > 0 && Cp437ToUnicode(screen_.At(row_, end - 1).ch) == U' ') --end;
  // Blanks up to the cursor are drawn too, so that it stands behind them.
  const int shown = std::max(end, cursor);
  out_ += '\r';
  out_ += RowUtf8(screen_, row_, shown);
  out_ += "\x1b[K";
  if (shown > cursor) out_ += "\x1b[" + std::to_string(shown - cursor) + 'D';
  drawn_ = true;
}

void TypingEcho::LeaveLine() {
  if (!finished_ && drawn_) {
    out_ += '\r';
    out_ += Shown().SentEarly(row_);
    out_ += "\x1b[K";
    Deliver();
  }
  row_ = -1;
  drawn_ = false;
}

void TypingEcho::Deliver() {
  if (out_.empty()) return;
  sink_(out_);
  out_.clear();
}

}  // namespace wordkit
