#include "terminal/transcript_output.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/cp437.h"

namespace wordkit {

int AppendRowText(std::string& out, const Screen& screen, int row, int columns) {
  // Every row that scrolls by is converted, so the blanks at its end are
  // skipped, past the screen's TextEnd at once, instead of converted, and
  // plain ASCII, which code page 437 shares, is copied as it is.
  const ScreenRow& cells = screen.RowCells(row);
  int used = std::min(columns, screen.TextEnd(row));
  while (used > 0 && (cells[used - 1].ch == ' ' || cells[used - 1].ch == 0)) --used;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(used));
  char* const ascii = out.data() + at;
  int c = 0;
  for (; c < used; ++c) {
    const unsigned char ch = cells[c].ch;
    if (ch < 0x20 || ch >= 0x7F) break;
    ascii[c] = static_cast<char>(ch);
  }
  if (c < used) {
    out.resize(at + static_cast<std::size_t>(c));
    for (; c < used; ++c) AppendUtf8(out, Cp437ToUnicode(cells[c].ch));
  }
  return used;
}

std::string RowUtf8(const Screen& screen, int row, int columns) {
  std::string text;
  text.reserve(static_cast<std::size_t>(columns) + 8);
  const int used = AppendRowText(text, screen, row, columns);
  text.append(static_cast<std::size_t>(columns - used), ' ');
  return text;
}

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TranscriptOutput::TranscriptOutput(const Screen& screen, Sink sink)
    : screen_(screen), sink_(std::move(sink)) {
  std::iota(stateAt_.begin(), stateAt_.end(), 0);
}

void TranscriptOutput::Forget(int top, int bottom) {
  for (int r = top; r <= bottom; ++r) {
    // The part of a row that went out early ends where it stands: what
    // replaced it is not that row any more.
    if (!State(r).early.empty() && !finished_) out_ += '\n';
    State(r) = RowState{};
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
  text_.clear();
  AppendRowText(text_, screen_, row);
  RowState& state = State(row);
  if (!CompleteEarly(state, text_)) {
    if (state.written && state.text == text_) return;
    // An empty row is a line of its own only when a line feed leaves it; a
    // move across the window (to another row, or to set the window) is not
    // output.
    if (text_.empty() && !state.written && !screen_.InLineFeed()) return;
    out_ += text_;
    out_ += '\n';
    state.written = true;
    // The row's old text keeps its storage for the next row left.
    state.text.swap(text_);
  }
  if (out_.size() >= kFlushSize) Deliver();
}

void TranscriptOutput::Scrolled() {
  // The rows move up with what was written of them; the new bottom row
  // has not been written yet.
  const int top = screen_.WindowTop();
  const int bottom = screen_.WindowBottom();
  std::rotate(stateAt_.begin() + top, stateAt_.begin() + top + 1, stateAt_.begin() + bottom + 1);
  RowState& state = State(bottom);
  state.written = false;
  state.text.clear();
  state.early.clear();
}

void TranscriptOutput::Bell() {
  if (finished_) return;
  out_ += '\a';
}

void TranscriptOutput::Sync() {
  if (!finished_) {
    const int row = screen_.CursorRow();
    RowState& state = State(row);
    // A row written whole before is written whole again if it changes.
    if (!state.written && state.early.empty()) {
      AppendRowText(state.early, screen_, row, screen_.CursorColumn());
      out_ += state.early;
    }
  }
  Deliver();
}

void TranscriptOutput::Finish() {
  if (finished_) return;
  const int row = screen_.CursorRow();
  std::string text;
  AppendRowText(text, screen_, row);
  RowState& state = State(row);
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
