/*
 * Turns a stream of bytes into cells, cursor moves and observer calls. Write gives runs of glyphs
 * to PutGlyphs and the remaining bytes to Put, which can reach ScrollUp through LineFeed. cells_
 * and textEnd_ are indexed by stored row, through rowAt_, but rowChanges_ by screen row. Code that
 * changes cells must also keep textEnd_ at or behind the last glyph and raise the row's count;
 * ClearRow leaves the count to its callers.
 */
#include "terminal/screen.h"

#include <algorithm>
#include <numeric>

namespace wordkit {
namespace {

// Must name the same bytes as the cases in Put: one missing here would be drawn by PutGlyphs as a
// glyph.
bool IsControl(char ch) { return ch == 13 || ch == 10 || ch == 8 || ch == 7; }

}  // namespace

Screen::Screen() { std::iota(rowAt_.begin(), rowAt_.end(), 0); }

void Screen::SetMode() {
  // Every stored row gets the same blanks, so rowAt_ can keep whatever order earlier scrolls left.
  for (auto& row : cells_) row.fill(Cell{' ', attr_});
  textEnd_.fill(0);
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
  // Comes before the window changes, so that RowLeft still sees the old window.
  MoveToRow(top - 1);
  window_ = Window{left - 1, top - 1, right - 1, bottom - 1};
  cursorColumn_ = window_.left;
  Observer().WindowSet();
}

void Screen::ClearRow(int row) {
  if (blankRow_[0].attr != attr_) blankRow_.fill(Cell{' ', attr_});
  std::copy(blankRow_.begin() + window_.left, blankRow_.begin() + window_.right + 1,
            cells_[rowAt_[row]].begin() + window_.left);
  // The text ends left of the window now if it ended in the window before.
  std::uint8_t& end = textEnd_[rowAt_[row]];
  // With window columns 10-19, an end of 15 becomes 10 and an end of 5 stays. An end of 30 stays
  // too, since text right of the window survives.
  if (end <= window_.right + 1) end = static_cast<std::uint8_t>(std::min(+end, window_.left));
}

void Screen::ClearWindow() {
  for (int r = window_.top; r <= window_.bottom; ++r) {
    ClearRow(r);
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
  // Keeps the background bits 4-6 and replaces the rest: 142 on 0x6E gives 0xEE.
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
  // Called while the cells are still unmoved, the last chance to read the row about to be lost.
  Observer().BeforeScroll();
  if (window_.left == 0 && window_.right == kScreenColumns - 1) {
    // The window's rows move up in the order of the rows; its top row,
    // cleared below, comes in at the bottom.
    std::rotate(rowAt_.begin() + window_.top, rowAt_.begin() + window_.top + 1,
                rowAt_.begin() + window_.bottom + 1);
  } else {
    // Only the window's columns move.
    for (int r = window_.top; r < window_.bottom; ++r) {
      ScreenRow& to = cells_[rowAt_[r]];
      const ScreenRow& from = cells_[rowAt_[r + 1]];
      std::copy(from.begin() + window_.left, from.begin() + window_.right + 1,
                to.begin() + window_.left);
      std::uint8_t& end = textEnd_[rowAt_[r]];
      // Text outside the window stays in the row, so its end may only grow. With right at 19, a
      // source end of 50 counts as 20, because only columns up to 19 were copied.
      end = std::max(
          end, std::min(textEnd_[rowAt_[r + 1]], static_cast<std::uint8_t>(window_.right + 1)));
    }
  }
  ClearRow(window_.bottom);
  for (int r = window_.top; r <= window_.bottom; ++r) ++rowChanges_[r];
  Observer().Scrolled();
}

void Screen::LineFeed() {
  lineFeed_ = true;
  if (cursorRow_ < window_.bottom) {
    MoveToRow(cursorRow_ + 1);
  } else {
    // cursorRow_ keeps its value here, so MoveToRow would report nothing.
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
    default: {
      const int at = rowAt_[cursorRow_];
      cells_[at][cursorColumn_] = Cell{ch, attr_};
      textEnd_[at] = static_cast<std::uint8_t>(std::max(+textEnd_[at], cursorColumn_ + 1));
      ++rowChanges_[cursorRow_];
      if (cursorColumn_ < window_.right) {
        ++cursorColumn_;
      } else {
        // The wrap happens at once, so the cursor never rests beyond the window's last column.
        cursorColumn_ = window_.left;
        LineFeed();
      }
    }
  }
}

std::size_t Screen::PutGlyphs(std::string_view bytes) {
  // Leaves out the last column: from column 75 with right at 79, four glyphs fit and the fifth
  // goes through Put.
  const int room = window_.right - cursorColumn_;
  if (room <= 0) return 0;
  const std::size_t most = std::min(bytes.size(), static_cast<std::size_t>(room));
  ScreenRow& cells = cells_[rowAt_[cursorRow_]];
  const std::uint8_t attr = attr_;
  const int column = cursorColumn_;
  std::size_t glyphs = 0;
  for (; glyphs < most && !IsControl(bytes[glyphs]); ++glyphs)
    cells[column + glyphs] = Cell{static_cast<std::uint8_t>(bytes[glyphs]), attr};
  if (glyphs == 0) return 0;
  cursorColumn_ = column + static_cast<int>(glyphs);
  std::uint8_t& end = textEnd_[rowAt_[cursorRow_]];
  end = static_cast<std::uint8_t>(std::max(+end, cursorColumn_));
  ++rowChanges_[cursorRow_];
  return glyphs;
}

void Screen::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Glyphs go in a run at a time up to the window's last column; the
    // control bytes and the glyph in that column, which wraps, one by one.
    std::size_t done = PutGlyphs(bytes);
    // Put takes exactly one byte, so each round shortens the input and the loop ends.
    if (done == 0) {
      Put(static_cast<std::uint8_t>(bytes.front()));
      done = 1;
    }
    bytes.remove_prefix(done);
  }
}

void Screen::WriteLine(std::string_view bytes) {
  Write(bytes);
  // A line that exactly fills the window has already wrapped, so this line end leaves an empty row
  // below it.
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
  for (const Cell& cell : RowCells(row)) text.push_back(static_cast<char>(cell.ch));
  // On a blank row the search gives npos, and npos + 1 is 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace wordkit
