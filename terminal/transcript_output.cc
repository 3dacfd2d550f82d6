#include "terminal/transcript_output.h"

#include <utility>

#include "base/cp437.h"

namespace wordkit {

std::string RowUtf8(const Screen& screen, int row, int columns) {
  // Every row that scrolls by is converted, so the blanks at its end are
  // counted instead of converted, and plain ASCII, which code page 437
  // shares, is copied as it is.
  int used = columns;
  while (used > 0 && (screen.At(row, used - 1).ch == ' ' || screen.At(row, used - 1).ch == 0))
    --used;
  std::string text;
  text.reserve(static_cast<std::size_t>(columns) + 8);
  for (int c = 0; c < used; ++c) {
    const unsigned char ch = screen.At(row, c).ch;
    if (ch >= 0x20 && ch < 0x7F)
      text.push_back(static_cast<char>(ch));
    else
      AppendUtf8(text, Cp437ToUnicode(ch));
  }
  text.append(static_cast<std::size_t>(columns - used), ' ');
  return text;
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TranscriptOutput::TranscriptOutput(const Screen& screen, Sink sink)
    : screen_(screen), sink_(std::move(sink)) {}

void TranscriptOutput::Forget(int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    // The part of a row that went out early ends where it stands: what
    // replaced it is not that row any more.
    if (!rows_[r].early.empty() && !finished_) out_ += '\n';
    rows_[r] = RowState{};
  }
}

void TranscriptOutput::ModeSet() { Forget(0, kScreenRows - 1); }

void TranscriptOutput::WindowCleared() { Forget(screen_.WindowTop(), screen_.WindowBottom()); }

bool TranscriptOutput::CompleteEarly(RowState& state, const std::string& text) {
  if (state.early.empty()) return false;
  if (text.starts_with(state.early)) {
    out_.append(text, state.early.size());
    out_ += '\n';
    state.written = true;
    state.text = text;
    state.early.clear();
    return true;
  }
  out_ += '\n';
  state.early.clear();
  return false;
}

void TranscriptOutput::RowLeft(int row) {
  if (finished_) return;
  std::string text = WithoutTrailingBlanks(RowUtf8(screen_, row));
  RowState& state = rows_[row];
  if (!CompleteEarly(state, text)) {
    if (state.written && state.text == text) return;
    // An empty row is a line of its own only when a line feed leaves it; a
    // move across the window (to another row, or to set the window) is not
    // output.
    if (text.empty() && !state.written && !screen_.InLineFeed()) return;
    out_ += text;
    out_ += '\n';
    state.written = true;
    state.text = std::move(text);
  }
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

void TranscriptOutput::Sync() {
  if (!finished_) {
    const int row = screen_.CursorRow();
    RowState& state = rows_[row];
    // A row written whole before is written whole again if it changes.
    if (!state.written && state.early.empty()) {
      state.early = WithoutTrailingBlanks(RowUtf8(screen_, row, screen_.CursorColumn()));
      out_ += state.early;
    }
  }
  Deliver();
}

void TranscriptOutput::Finish() {
  if (finished_) return;
  const int row = screen_.CursorRow();
  std::string text = WithoutTrailingBlanks(RowUtf8(screen_, row));
  RowState& state = rows_[row];
  if (!CompleteEarly(state, text) && !text.empty() && !(state.written && state.text == text)) {
    out_ += text;
    out_ += '\n';
  }
  finished_ = true;
  Deliver();
}

void TranscriptOutput::Deliver() {
  if (out_.empty()) return;
  sink_(out_);
  out_.clear();
}

}  // namespace wordkit
