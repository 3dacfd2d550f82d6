/*
 * Sets a start line with bit 32 on and reads the shape back: 38 returns as 6, end unchanged.
 */
#include "console/cursor_shape.h"

#include <gtest/gtest.h>

#include "tests/console_fixture.h"

namespace wordkit {
namespace {

TEST(CursorShapeTest, TheCursorIsAlwaysMadeVisible) {
  testing::ConsoleFixture f;
  f.screen.SetMode();
  SetCursorShape(f.console, 32 + 6, 7);
  const CursorShape shape = GetCursorShape(f.console);
  EXPECT_EQ(shape.start, 6);  // always made visible
  EXPECT_EQ(shape.end, 7);
}

}  // namespace
}  // namespace wordkit
