/*
 * Each function sets text and background together, so a switch of pairs leaves no colour of the
 * other pair behind.
 */
#include "console/palette.h"

namespace wordkit {

void SetNormalColours(Console& console, const Palette& palette) {
  console.screen.SetTextColor(palette.normalText);
  console.screen.SetTextBackground(palette.normalBackground);
}

void SetAlertColours(Console& console, const Palette& palette) {
  console.screen.SetTextColor(palette.alertText);
  console.screen.SetTextBackground(palette.alertBackground);
}

}  // namespace wordkit
