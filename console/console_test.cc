/*
 * Checks that BlankLine starts at column 1 though the cursor stood at 7, and ends right behind its
 * blanks.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "tests/console_fixture.h"

namespace wordkit {
namespace {

TEST(ConsoleTest, BlankLineBlanksFromColumnOneAndStaysBehindTheBlanks) {
  testing::ConsoleFixture f;
  f.screen.SetMode();
  f.screen.Write("abcdef");
  BlankLine(f.console, 3);
  EXPECT_EQ(f.screen.RowText(0), "   def");
  EXPECT_EQ(f.screen.WhereX(), 4);
}

}  // namespace
}  // namespace wordkit
