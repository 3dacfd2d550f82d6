// The text screen: 80 x 25 cells, each a code-page-437 byte and an
// attribute byte, one text window, a cursor and the current attribute.
//
// The model is the truth; what the terminal (or the transcript) shows is
// produced from it by a ScreenObserver. Writing behaves like the console
// driver in a window: 13 returns to the window's first column, 10 moves down
// one row, 8 moves left, 7 rings the bell (counted, never drawn), every
// other byte is drawn as its glyph; writing past the window's last column
// wraps, and moving down from its last row scrolls the window up one row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wordkit {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

using ScreenRow = std::array<Cell, kScreenColumns>;

// Start and end scan line of the text cursor; a start with bit 32 set hides it.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool operator==(const CursorShape&) const = default;
};

// Rows and columns below are absolute and 0-based unless a name says otherwise.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void ModeSet() {}
  virtual void WindowSet() {}
  virtual void WindowCleared() {}
  // The cursor leaves `row` (line end, wrap, scroll or a move to another row).
  virtual void RowLeft(int /*row*/) {}
  // The window is about to scroll up by one row.
  virtual void BeforeScroll() {}
  virtual void Scrolled() {}
  virtual void Bell() {}
  // The program is about to wait for a key: show what the model holds.
  virtual void Sync() {}
  // The program ends: show the rest. The cursor's row may hold text without
  // a line end (the closing line of a normal end has none).
  virtual void Finish() {}
};

class Screen {
 public:
  Screen();

  void SetObserver(ScreenObserver* observer) { observer_ = observer; }

  // Switches to the 80 x 25 colour text mode: clears the screen with the
  // current attribute, the window becomes the whole screen, cursor home.
  void SetMode();
  // 1-based, inclusive; the cursor goes to the window's home.
  void SetWindow(int left, int top, int right, int bottom);
  // Clears the window with the current attribute; cursor to its home.
  void ClearWindow();
  // Window-relative, 1-based. Out-of-window positions are ignored.
  void GotoXY(int column, int row);
  int WhereX() const { return cursorColumn_ - window_.left + 1; }
  int WhereY() const { return cursorRow_ - window_.top + 1; }

  // Text colour 0-15 (128 added blinks); the background counts modulo 8.
  void SetTextColor(int colour);
  void SetTextBackground(int colour);
  std::uint8_t Attribute() const { return attr_; }

  void Write(std::string_view bytes);
  void WriteLine(std::string_view bytes = {});
  void Bell();

  CursorShape GetCursorShape() const { return cursorShape_; }
  void SetCursorShape(CursorShape shape) { cursorShape_ = shape; }

  void Sync();
  void Finish();

  // Inspection, for observers and tests.
  const Cell& At(int row, int column) const { return RowCells(row)[column]; }
  const ScreenRow& RowCells(int row) const { return cells_[rowAt_[row]]; }
  // The cells of `row` from this column on are blanks (in any attribute):
  // the row's text ends before it, if not sooner.
  int TextEnd(int row) const { return textEnd_[rowAt_[row]]; }
  // The glyph bytes of a row without trailing blanks.
  std::string RowText(int row) const;
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  int WindowLeft() const { return window_.left; }
  int WindowTop() const { return window_.top; }
  int WindowRight() const { return window_.right; }
  int WindowBottom() const { return window_.bottom; }
  int Bells() const { return bells_; }
  // Counts the changes to the cells of a row (writes, clears, scrolls), so
  // an observer can tell which rows changed since it last looked.
  std::uint32_t RowChanges(int row) const { return rowChanges_[row]; }
  // True while the cursor leaves its row by a line feed (a line end, a
  // wrap or a scroll) rather than by a move, for RowLeft.
  bool InLineFeed() const { return lineFeed_; }

 private:
  struct Window {
    int left = 0, top = 0, right = kScreenColumns - 1, bottom = kScreenRows - 1;
  };
  void MoveToRow(int row);
  void LineFeed();
  void ScrollUp();
  // Blanks the window's columns of `row`.
  void ClearRow(int row);
  void Put(std::uint8_t ch);
  // Writes the glyphs that `bytes` starts with at the cursor, as far as
  // they end before the window's last column; returns how many.
  std::size_t PutGlyphs(std::string_view bytes);

  // The rows are kept in any order: row r of the screen is
  // cells_[rowAt_[r]], so that a scroll of a window as wide as the screen
  // moves no cells, only the order of its rows.
  std::array<ScreenRow, kScreenRows> cells_;
  std::array<std::uint8_t, kScreenRows> rowAt_;
  // TextEnd of each row of cells_.
  std::array<std::uint8_t, kScreenRows> textEnd_{};
  // Blanks in the attribute of the last cleared row, copied to clear rows.
  ScreenRow blankRow_;
  Window window_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  std::uint8_t attr_ = 0x07;
  CursorShape cursorShape_;
  int bells_ = 0;
  std::array<std::uint32_t, kScreenRows> rowChanges_{};
  bool lineFeed_ = false;
  ScreenObserver* observer_ = nullptr;
  ScreenObserver nullObserver_;
  ScreenObserver& Observer() { return observer_ ? *observer_ : nullObserver_; }
};

}  // namespace wordkit
