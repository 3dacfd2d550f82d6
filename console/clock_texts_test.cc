#include "console/clock_texts.h"

#include <gtest/gtest.h>

#include "tests/console_fixture.h"
#include "tests/fixed_clock.h"

namespace wordkit {
namespace {

using namespace wordkit::testing;

TEST(ClockTextsTest, DateAndTimeTexts) {
  struct Case {
    LocalTime time;
    const char* date;
    const char* clockTime;
  } cases[] = {
      // Sunday, a two-digit day, the time with leading zeros.
      {{1996, 3, 17, 0, 9, 5, 3, 0}, "Sun-17-March-1996", "09:05:03"},
      // Saturday, a single-digit day, the longest month name, noon.
      {{2026, 9, 5, 6, 12, 0, 0, 99}, "Sat-5-September-2026", "12:00:00"},
      // Just before midnight.
      {{2026, 12, 31, 4, 23, 59, 59, 99}, "Thu-31-December-2026", "23:59:59"},
  };
  for (const Case& c : cases) {
    FixedClock clock(c.time);
    EXPECT_EQ(DateText(clock), c.date);
    EXPECT_EQ(TimeText(clock), c.clockTime);
  }
}

TEST(ClockTextsTest, ElapsedTime) {
  struct Case {
    LocalTime now;
    double start;
    const char* text;
  } cases[] = {
      // A run that crosses midnight.
      {{2026, 1, 2, 5, 0, 0, 1, 25}, 23 * 3600 + 59 * 60 + 58.50, "ELAPSED: 00:00:02.75"},
      // Ends in the hundredth it started in.
      {{2026, 1, 2, 5, 10, 20, 30, 40}, 10 * 3600 + 20 * 60 + 30.40, "ELAPSED: 00:00:00.00"},
      // Hours, minutes, seconds and hundredths each in two digits.
      {{2026, 1, 2, 5, 11, 22, 33, 45}, 0.0, "ELAPSED: 11:22:33.45"},
      // Hundredths that a binary fraction cannot hold exactly.
      {{2026, 1, 2, 5, 0, 0, 3, 0}, 0.01, "ELAPSED: 00:00:02.99"},
  };
  for (const Case& c : cases) {
    ConsoleFixture f;
    f.screen.SetMode();
    f.clock.time = c.now;
    WriteElapsed(f.console, c.start);
    EXPECT_EQ(f.screen.RowText(0), c.text);
  }
}

TEST(ClockTextsTest, SecondsOfDayAndTheClosingLineWithoutALineEnd) {
  ConsoleFixture f;
  f.screen.SetMode();
  f.clock.time = LocalTime{1996, 3, 17, 0, 9, 5, 3, 50};
  EXPECT_DOUBLE_EQ(SecondsOfDay(f.clock), 9 * 3600 + 5 * 60 + 3.5);
  WriteClosingLine(f.console, 9 * 3600 + 5 * 60 + 3.5);
  EXPECT_EQ(f.screen.RowText(0), " DATE: Sun-17-March-1996 09:05:03   ELAPSED: 00:00:00.00");
  EXPECT_EQ(f.screen.WhereY(), 1);
}

}  // namespace
}  // namespace wordkit
