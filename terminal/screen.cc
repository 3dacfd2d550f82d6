#include "terminal/screen.h"

namespace wordkit {

Screen::Screen() = default;

void Screen::SetMode() {
  for (auto& row : cells_) row.fill(Cell{' ', attr_});
  for (auto& changes : rowChanges_) ++changes;
  window_ = Window{};
  cursorRow_ = 0;
  cursorColumn_ = 0;
  Observer().ModeSet();
}

void Screen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  MoveToRow(top - 1);
  window_ = Window{left - 1, top - 1, right - 1, bottom - 1};
  cursorColumn_ = window_.left;
  Observer().WindowSet();
}

void Screen::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r) {
    for (int c = window_.left; c <= window_.right; ++c) cells_[r][c] = Cell{' ', attr_};
    ++rowChanges_[r];
  }
  cursorRow_ = window_.top;
  cursorColumn_ = window_.left;
  Observer().WindowCleared();
}

void Screen::GotoXY(int column, int row) {
  int c = window_.left + column - 1;
  int r = window_.top + row - 1;
  if (c < window_.left || c > window_.right || r < window_.top || r > window_.bottom) return;
  MoveToRow(r);
  cursorColumn_ = c;
}

void Screen::SetTextColor(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

void Screen::SetTextBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 7) << 4));
}

void Screen::MoveToRow(int row) {
  if (row != cursorRow_) {
    Observer().RowLeft(cursorRow_);
    cursorRow_ = row;
  }
}

void Screen::ScrollUp() {
  Observer().BeforeScroll();
  for (int r = window_.top; r < window_.bottom; ++r)
    for (int c = window_.left; c <= window_.right; ++c) cells_[r][c] = cells_[r + 1][c];
  for (int c = window_.left; c <= window_.right; ++c) cells_[window_.bottom][c] = Cell{' ', attr_};
  for (int r = window_.top; r <= window_.bottom; ++r) ++rowChanges_[r];
  Observer().Scrolled();
}

void Screen::LineFeed() {
  lineFeed_ = true;
  if (cursorRow_ < window_.bottom) {
    MoveToRow(cursorRow_ + 1);
  } else {
    Observer().RowLeft(cursorRow_);
    ScrollUp();
  }
  lineFeed_ = false;
}

void Screen::Put(std::uint8_t ch) {
  switch (ch) {
    case 13:
      cursorColumn_ = window_.left;
      return;
    case 10:
      LineFeed();
      return;
    case 8:
      if (cursorColumn_ > window_.left) --cursorColumn_;
      return;
    case 7:
      Bell();
      return;
    default:
      cells_[cursorRow_][cursorColumn_] = Cell{ch, attr_};
      ++rowChanges_[cursorRow_];
      if (cursorColumn_ < window_.right) {
        ++cursorColumn_;
      } else {
        cursorColumn_ = window_.left;
        LineFeed();
      }
  }
}

void Screen::Write(std::string_view bytes) {
  for (char ch : bytes) Put(static_cast<std::uint8_t>(ch));
}

void Screen::WriteLine(std::string_view bytes) {
  Write(bytes);
  Put(13);
  Put(10);
}

void Screen::Bell() {
  ++bells_;
  Observer().Bell();
}

void Screen::Sync() { Observer().Sync(); }

void Screen::Finish() { Observer().Finish(); }

std::string Screen::RowText(int row) const {
  std::string text;
  for (const Cell& cell : cells_[row]) text.push_back(static_cast<char>(cell.ch));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace wordkit
