#include "terminal/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace wordkit {
namespace {

TEST(ScreenTest, ControlBytesMoveTheCursorAndTheBellIsCounted) {
  Screen screen;
  screen.SetMode();
  screen.Write("abc\bX\r\nd\x07");
  EXPECT_EQ(screen.RowText(0), "abX");
  EXPECT_EQ(screen.RowText(1), "d");
  EXPECT_EQ(screen.Bells(), 1);
  EXPECT_EQ(screen.WhereX(), 2);
  EXPECT_EQ(screen.WhereY(), 2);
  // A backspace in the first column stays there.
  screen.Write("\r\b\bZ");
  EXPECT_EQ(screen.RowText(1), "Z");
}

TEST(ScreenTest, WritingPastTheLastColumnWrapsAndTheLastRowScrollsOnlyTheWindow) {
  Screen screen;
  screen.SetMode();
  screen.Write("banner");
  screen.SetWindow(1, 4, 80, 24);
  EXPECT_EQ(screen.CursorRow(), 3);
  for (int i = 0; i < 21; ++i) screen.WriteLine("line " + std::to_string(i));
  // 21 lines and a line end fill rows 4-24 and scroll once.
  EXPECT_EQ(screen.RowText(0), "banner");
  EXPECT_EQ(screen.RowText(3), "line 1");
  EXPECT_EQ(screen.RowText(22), "line 20");
  EXPECT_EQ(screen.RowText(23), "");
  EXPECT_EQ(screen.RowText(24), "");
  EXPECT_EQ(screen.WhereY(), 21);

  screen.Write(std::string(80, 'x') + "y");
  EXPECT_EQ(screen.RowText(22), std::string(80, 'x'));
  EXPECT_EQ(screen.RowText(23), "y");
}

TEST(ScreenTest, ColoursAndClearingTheWindowKeepTheRowsAbove) {
  Screen screen;
  screen.SetMode();
  screen.SetTextColor(14);
  screen.SetTextBackground(14);  // only the low three bits count
  EXPECT_EQ(screen.Attribute(), 0x6E);
  screen.SetTextColor(14 + 128);
  EXPECT_EQ(screen.Attribute(), 0xEE);
  screen.SetTextColor(14);
  screen.SetTextBackground(0);
  screen.WriteLine("top");
  screen.SetWindow(1, 2, 80, 24);
  screen.WriteLine("inside");
  screen.ClearWindow();
  EXPECT_EQ(screen.RowText(0), "top");
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.At(1, 0).attr, 0x0E);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
}

TEST(ScreenTest, ObserverHearsRowsLeftBeforeEachScroll) {
  struct Recorder : ScreenObserver {
    void RowLeft(int row) override { events += "L" + std::to_string(row) + " "; }
    void BeforeScroll() override { events += "S "; }
    std::string events;
  } recorder;
  Screen screen;
  screen.SetObserver(&recorder);
  screen.SetMode();
  screen.SetWindow(1, 1, 80, 2);
  screen.WriteLine("a");
  screen.WriteLine("b");
  screen.GotoXY(5, 2);  // same row: nothing left
  EXPECT_EQ(recorder.events, "L0 L1 S ");
}

// The cells as a plain grid, each scroll copying the window's cells up one
// row: what the screen must show, however it keeps its rows.
struct GridModel {
  std::array<ScreenRow, kScreenRows> cells{};
  int left = 0, top = 0, right = kScreenColumns - 1, bottom = kScreenRows - 1;
  int row = 0, column = 0;
  std::uint8_t attr = 0x07;
  int wideScrolls = 0, narrowScrolls = 0;

  void Clear() {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) cells[r][c] = Cell{' ', attr};
    row = top;
    column = left;
  }
  void LineFeed() {
    if (row < bottom) {
      ++row;
      return;
    }
    ++(left == 0 && right == kScreenColumns - 1 ? wideScrolls : narrowScrolls);
    for (int r = top; r < bottom; ++r)
      for (int c = left; c <= right; ++c) cells[r][c] = cells[r + 1][c];
    for (int c = left; c <= right; ++c) cells[bottom][c] = Cell{' ', attr};
  }
  void Write(const std::string& bytes) {
    for (char byte : bytes) {
      if (byte == '\r') {
        column = left;
      } else if (byte == '\n') {
        LineFeed();
      } else {
        cells[row][column] = Cell{static_cast<std::uint8_t>(byte), attr};
        if (column < right) {
          ++column;
        } else {
          column = left;
          LineFeed();
        }
      }
    }
  }
};

// Windows narrower than the screen (cells move) and as wide (rows move),
// of many heights, scrolled hundreds of times each: every cell is
// where the grid has it, every row whose cells changed counts a change,
// and no text stands at or behind a row's TextEnd.
TEST(ScreenTest, ManyScrollsOfWindowsOfAnySizeKeepEveryCellInPlace) {
  std::mt19937 random(25);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Screen screen;
  GridModel grid;
  screen.SetMode();
  for (int step = 0; step < 4000; ++step) {
    std::array<std::uint32_t, kScreenRows> changes{};
    for (int r = 0; r < kScreenRows; ++r) changes[r] = screen.RowChanges(r);
    const std::array<ScreenRow, kScreenRows> before = grid.cells;
    const int choice = below(60);
    if (choice == 0) {
      const bool fullWidth = below(2) == 0;
      const int left = fullWidth ? 1 : 1 + below(40);
      const int right = fullWidth ? kScreenColumns : left + below(kScreenColumns - left + 1);
      const int top = 1 + below(kScreenRows);
      const int bottom = top + below(kScreenRows - top + 1);
      screen.SetWindow(left, top, right, bottom);
      grid.left = left - 1, grid.top = top - 1, grid.right = right - 1, grid.bottom = bottom - 1;
      grid.row = grid.top, grid.column = grid.left;
    } else if (choice == 1) {
      screen.ClearWindow();
      grid.Clear();
    } else if (choice == 2) {
      grid.attr = static_cast<std::uint8_t>(below(256));
      screen.SetTextColor(grid.attr & 0x8F);
      screen.SetTextBackground(grid.attr >> 4 & 7);
    } else {
      // Lines of any length, some wrapping, some without a line end.
      std::string text(static_cast<std::size_t>(below(choice == 3 ? 120 : 30)), ' ');
      for (char& ch : text) ch = static_cast<char>(below(3) == 0 ? ' ' : 'a' + below(26));
      if (below(4) != 0) text += "\r\n";
      screen.Write(text);
      grid.Write(text);
    }
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c)
        ASSERT_EQ(screen.At(r, c), grid.cells[r][c])
            << "step " << step << " row " << r << " column " << c;
      for (int c = screen.TextEnd(r); c < kScreenColumns; ++c)
        ASSERT_EQ(screen.At(r, c).ch, ' ') << "step " << step << " row " << r << " column " << c;
      if (grid.cells[r] != before[r]) {
        ASSERT_NE(screen.RowChanges(r), changes[r]) << "step " << step;
      }
    }
    ASSERT_EQ(screen.CursorRow(), grid.row);
    ASSERT_EQ(screen.CursorColumn(), grid.column);
  }
  EXPECT_GT(grid.wideScrolls, 500);
  EXPECT_GT(grid.narrowScrolls, 1000);
}

}  // namespace
}  // namespace wordkit
