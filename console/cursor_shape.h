// The shape of the text cursor as two scan lines, start and end. The line
// editor shows insert and overwrite mode by it and gives back the shape it
// found on every way out.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "terminal/screen.h"

namespace wordkit {

// The start and end scan lines of the cursor as the screen has them.
CursorShape GetCursorShape(Console& console);
// The cursor is always made visible: bit 32 of `start` is cleared.
void SetCursorShape(Console& console, std::uint8_t start, std::uint8_t end);

}  // namespace wordkit
