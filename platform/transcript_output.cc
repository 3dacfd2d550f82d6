#include "platform/transcript_output.h"

#include <utility>

#include "platform/cp437.h"

namespace wordkit {

TranscriptOutput::TranscriptOutput(const Screen& screen, Sink sink)
    : screen_(screen), sink_(std::move(sink)) {}

std::string TranscriptOutput::RowText(int row) const {
  std::string text;
  for (int c = 0; c < kScreenColumns; ++c) AppendUtf8(text, Cp437ToUnicode(screen_.At(row, c).ch));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void TranscriptOutput::Forget(int top, int bottom) {
  for (int r = top; r <= bottom; ++r) rows_[r] = RowState{};
}

void TranscriptOutput::ModeSet() { Forget(0, kScreenRows - 1); }

void TranscriptOutput::WindowCleared() { Forget(screen_.WindowTop(), screen_.WindowBottom()); }

void TranscriptOutput::RowLeft(int row) {
  if (finished_) return;
  std::string text = RowText(row);
  RowState& state = rows_[row];
  if (state.written && state.text == text) return;
  // An empty row is a line of its own only when a line feed leaves it; a
  // move across the window (to another row, or to set the window) is not
  // output.
  if (text.empty() && !state.written && !screen_.InLineFeed()) return;
  out_ += text;
  out_ += '\n';
  state.written = true;
  state.text = std::move(text);
  if (out_.size() >= kFlushSize) Deliver();
}

void TranscriptOutput::Scrolled() {
  // The rows move up with what was written of them; the new bottom row
  // has not been written yet.
  const int top = screen_.WindowTop();
  const int bottom = screen_.WindowBottom();
  for (int r = top; r < bottom; ++r) rows_[r] = std::move(rows_[r + 1]);
  rows_[bottom] = RowState{};
}

void TranscriptOutput::Bell() {
  if (finished_) return;
  out_ += '\a';
}

void TranscriptOutput::Sync() { Deliver(); }

void TranscriptOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  const int row = screen_.CursorRow();
  std::string text = RowText(row);
  if (!text.empty() && !(rows_[row].written && rows_[row].text == text)) out_ += text;
  Deliver();
}

void TranscriptOutput::Deliver() {
  if (out_.empty()) return;
  sink_(out_);
  out_.clear();
}

}  // namespace wordkit
