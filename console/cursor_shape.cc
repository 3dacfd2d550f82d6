/*
 * Both calls go to the console's screen, which holds the shape; start 38 becomes 6.
 */
#include "console/cursor_shape.h"

namespace wordkit {

CursorShape GetCursorShape(Console& console) { return console.screen.GetCursorShape(); }

void SetCursorShape(Console& console, std::uint8_t start, std::uint8_t end) {
  console.screen.SetCursorShape(CursorShape{static_cast<std::uint8_t>(start & ~32), end});
}

}  // namespace wordkit
