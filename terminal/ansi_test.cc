#include "terminal/ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace wordkit {
namespace {

TEST(AnsiTest, DosColoursSwapRedAndBlue) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(AnsiColour(dos), expected[dos]) << dos;
}

TEST(AnsiTest, SgrChanges) {
  struct Case {
    int from;
    std::uint8_t to;
    const char* sgr;
  };
  const Case cases[] = {
      // Unknown terminal attribute: reset, then everything.
      {-1, 0x07, "\x1b[0;37;40m"},
      {-1, 0x0E, "\x1b[0;93;40m"},
      // Blinking yellow on blue.
      {-1, 0x9E, "\x1b[0;93;44;5m"},
      // No change, no bytes.
      {0x07, 0x07, ""},
      // Light grey to yellow: bright colours are 90-97.
      {0x07, 0x0E, "\x1b[93m"},
      // Back to a normal colour ends the bold that some terminals add.
      {0x0E, 0x07, "\x1b[22;37m"},
      // Bright to bright: no 22 needed.
      {0x0E, 0x0C, "\x1b[91m"},
      // DOS blue, cyan and brown in ANSI order.
      {0x07, 0x01, "\x1b[34m"},
      {0x07, 0x03, "\x1b[36m"},
      {0x07, 0x06, "\x1b[33m"},
      // Background only.
      {0x07, 0x17, "\x1b[44m"},
      {0x17, 0x47, "\x1b[41m"},
      // Blink on and off.
      {0x07, 0x87, "\x1b[5m"},
      {0x87, 0x07, "\x1b[25m"},
      // Where naming the changes costs more than a reset, reset.
      {0x8E, 0x07, "\x1b[0;37;40m"},
      // Colour and background together.
      {0x07, 0x1E, "\x1b[93;44m"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    AppendSgr(out, c.from, c.to);
    EXPECT_EQ(out, std::string("x") + c.sgr) << c.from << " -> " << int{c.to};
  }
}

TEST(AnsiTest, CursorShapes) {
  struct Case {
    CursorShape shape;
    CursorStyle style;
    bool hidden;
  };
  const Case cases[] = {
      // The normal cursor of the colour text mode.
      {{6, 7}, CursorStyle::kUnderline, false},
      // Insert mode: from scan line 3 to the entry's end line.
      {{3, 7}, CursorStyle::kBlock, false},
      {{0, 7}, CursorStyle::kBlock, false},
      // Three lines and more are tall, two are short.
      {{4, 7}, CursorStyle::kBlock, false},
      {{5, 7}, CursorStyle::kUnderline, false},
      // Start after end.
      {{7, 6}, CursorStyle::kUnderline, false},
      // Bit 32 of the start hides the cursor; the rest still gives the style.
      {{0x26, 7}, CursorStyle::kUnderline, true},
      {{0x23, 7}, CursorStyle::kBlock, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StyleOfCursor(c.shape), c.style) << int{c.shape.start} << "," << int{c.shape.end};
    EXPECT_EQ(CursorHidden(c.shape), c.hidden) << int{c.shape.start} << "," << int{c.shape.end};
  }
}

TEST(AnsiTest, CursorSequences) {
  struct Case {
    CursorStyle style;
    bool linuxConsole;
    const char* sequence;
  };
  const Case cases[] = {
      {CursorStyle::kBlock, false, "\x1b[1 q"},
      {CursorStyle::kUnderline, false, "\x1b[3 q"},
      {CursorStyle::kDefault, false, "\x1b[0 q"},
      // The Linux console prints a stray "q" for DECSCUSR.
      {CursorStyle::kBlock, true, "\x1b[?8c"},
      {CursorStyle::kUnderline, true, "\x1b[?2c"},
      {CursorStyle::kDefault, true, "\x1b[?0c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CursorStyleSequence(c.style, c.linuxConsole), c.sequence)
        << static_cast<int>(c.style) << " " << c.linuxConsole;
  EXPECT_EQ(CursorVisibilitySequence(true), "\x1b[?25h");
  EXPECT_EQ(CursorVisibilitySequence(false), "\x1b[?25l");
}

}  // namespace
}  // namespace wordkit
