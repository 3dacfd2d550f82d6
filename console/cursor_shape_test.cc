#include "console/cursor_shape.h"

#include <gtest/gtest.h>

#include "tests/console_fixture.h"

namespace wordkit {
namespace {

TEST(CursorShapeTest, TheCursorIsAlwaysMadeVisible) {
  testing::ConsoleFixture f;
  f.screen.SetMode();
  SetCursorShape(f.console, 32 + 6, 7);
  std::uint8_t start, end;
  GetCursorShape(f.console, start, end);
  EXPECT_EQ(start, 6);  // always made visible
  EXPECT_EQ(end, 7);
}

}  // namespace
}  // namespace wordkit
