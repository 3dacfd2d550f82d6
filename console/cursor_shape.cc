#include "console/cursor_shape.h"

namespace wordkit {

void GetCursorShape(Console& console, std::uint8_t& start, std::uint8_t& end) {
  CursorShape shape = console.screen.GetCursorShape();
  start = shape.start;
  end = shape.end;
}

void SetCursorShape(Console& console, std::uint8_t start, std::uint8_t end) {
  console.screen.SetCursorShape(CursorShape{static_cast<std::uint8_t>(start & ~32), end});
}

}  // namespace wordkit
