// The programs' banners: three rows at the top of the screen for the whole
// run, and two lines at the top of each help screen.
#pragma once

#include "base/text_line.h"
#include "console/console.h"

namespace wordkit {

// The editor's start-up banner; the cursor ends at the start of row 4.
void ShowBanner(Console& console, const TextLine& title, const TextLine& version,
                const TextLine& date);
void ShowHelpBanner(Console& console, const TextLine& title, const TextLine& version,
                    const TextLine& date);
// The merger's start-up banner, which holds its own texts.
void ShowMergerBanner(Console& console);
void ShowMergerHelpBanner(Console& console, const TextLine& title, const TextLine& version,
                          const TextLine& date);

}  // namespace wordkit
