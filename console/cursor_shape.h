// The shape of the text cursor as two scan lines, start and end. The line
// editor shows insert and overwrite mode by it and gives back the shape it
// found on every way out.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace wordkit {

void GetCursorShape(Console& console, std::uint8_t& start, std::uint8_t& end);
// The cursor is always made visible: bit 32 of `start` is cleared.
void SetCursorShape(Console& console, std::uint8_t start, std::uint8_t end);

}  // namespace wordkit
