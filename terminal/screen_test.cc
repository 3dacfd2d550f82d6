#include "terminal/screen.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace wordkit
