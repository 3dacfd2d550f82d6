// A program's four colours: the normal text on its background, and the
// alert pair that picks out what the user must not miss. Each program has
// one palette; the directory lister marks its prompt in the alert colours
// of the program that offers it.
#pragma once

#include "console/console.h"

namespace wordkit {

// Colour numbers of the colour text mode: 16 text colours, backgrounds
// counted modulo 8, 128 added to a text colour for blinking.
struct Palette {
  int normalText;
  int normalBackground;
  int alertText;
  int alertBackground;
};

// Selects the palette's normal or alert pair for what is written next.
void SetNormalColours(Console& console, const Palette& palette);
void SetAlertColours(Console& console, const Palette& palette);

}  // namespace wordkit
