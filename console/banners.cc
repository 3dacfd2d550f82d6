/*
 * Joins title, version, date and the maker's texts into lines and writes them through the console.
 * The start-up banners end in a double rule and count on starting at row 1: the merger's clears
 * the window itself, the other leaves that to its caller. The help banners write whole lines only,
 * which suits redirected output.
 */
#include "console/banners.h"

#include <string>

namespace wordkit {
namespace {

// The maker's texts.
constexpr char kMakerText[] = " - wordkit dictionary tools";
constexpr char kMakerLine[] = "by the wordkit developers, free software for WORDCHEK";

// The double horizontal line of code page 437, a whole row of it.
void WriteDoubleRule(Console& console) { console.Write(std::string(80, '\xCD')); }

// Sets the date flush right in `width` columns: for 9 characters, 13 gives 4 blanks and 11 gives
// 2. A date longer than that gets none, since a negative count would turn into a huge string
// length.
std::string Padding(int width, const TextLine& date) {
  int blanks = width - static_cast<int>(date.size());
  return std::string(blanks > 0 ? blanks : 0, ' ');
}

}  // namespace

void ShowBanner(Console& console, const TextLine& title, const TextLine& version,
                const TextLine& date) {
  console.WriteLine(title + ", Ver " + version + kMakerText);
  console.WriteLine(kMakerLine + Padding(13, date) + date);
  // Fills row 3 exactly; the cursor wraps to the start of row 4.
  WriteDoubleRule(console);
}

void ShowHelpBanner(Console& console, const TextLine& title, const TextLine& version,
                    const TextLine& date) {
  console.WriteLine();
  console.WriteLine(title + kMakerText + ", (Ver. " + version + ") " + date);
  console.WriteLine(kMakerLine);
}

void ShowMergerBanner(Console& console) {
  const TextLine title = "WORDlist JOINer";
  const TextLine version = "1.6";
  const TextLine date = "17-Mar-91";
  console.screen.ClearWindow();
  console.WriteLine(title + ", Ver " + version + kMakerText);
  // The string object is needed because two character arrays cannot be added. The gap is 3 blanks
  // whatever the date's length.
  console.WriteLine(kMakerLine + std::string("   ") + date);
  WriteDoubleRule(console);
}

void ShowMergerHelpBanner(Console& console, const TextLine& title, const TextLine& version,
                          const TextLine& date) {
  console.WriteLine(title + kMakerText + ", (Ver. " + version + ")");
  console.WriteLine(kMakerLine + Padding(11, date) + date);
}

}  // namespace wordkit
