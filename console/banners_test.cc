#include "console/banners.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/console_fixture.h"

namespace wordkit {
namespace {

using namespace wordkit::testing;

const std::string kMakerText = " - wordkit dictionary tools";
const std::string kMakerLine = "by the wordkit developers, free software for WORDCHEK";
const std::string kDoubleRule(80, '\xCD');

struct StartUpCase {
  const char* comment;
  std::function<void(Console&)> show;
  std::vector<std::string> rows;
};

TEST(BannersTest, StartUpBannersFillRowsOneToThreeAndLeaveTheCursorOnRowFour) {
  const StartUpCase cases[] = {
      // A 9-character date ends a 13-character field: 4 blanks before it.
      {"editor",
       [](Console& c) { ShowBanner(c, "WORDlist FIXer", "2.4", "17-Mar-96"); },
       {"WORDlist FIXer, Ver 2.4" + kMakerText, kMakerLine + "    17-Mar-96", kDoubleRule}},
      // A date longer than the field has no blank before it.
      {"editor, a long date",
       [](Console& c) { ShowBanner(c, "WORDlist FIXer", "2.4", "March 17, 1996"); },
       {"WORDlist FIXer, Ver 2.4" + kMakerText, kMakerLine + "March 17, 1996", kDoubleRule}},
      // The merger holds its own texts, always 3 blanks before the date,
      // and clears what stood on the screen.
      {"merger",
       [](Console& c) {
         c.screen.GotoXY(1, 10);
         c.Write("old text");
         ShowMergerBanner(c);
       },
       {"WORDlist JOINer, Ver 1.6" + kMakerText, kMakerLine + "   17-Mar-91", kDoubleRule}},
  };
  for (const StartUpCase& c : cases) {
    ConsoleFixture f;
    f.screen.SetMode();
    c.show(f.console);
    EXPECT_EQ(f.Rows(), c.rows) << c.comment;
    EXPECT_EQ(f.screen.CursorRow(), 3) << c.comment;
    EXPECT_EQ(f.screen.CursorColumn(), 0) << c.comment;
  }
}

struct HelpCase {
  const char* comment;
  std::function<void(Console&)> show;
  std::string text;
};

TEST(BannersTest, HelpBannersAreTwoLinesTheEditorsAfterAnEmptyOne) {
  const HelpCase cases[] = {
      // The date on the title row.
      {"editor", [](Console& c) { ShowHelpBanner(c, "WORDlist FIXer", "2.4", "17-Mar-96"); },
       "\nWORDlist FIXer" + kMakerText + ", (Ver. 2.4) 17-Mar-96\n" + kMakerLine + "\n"},
      // The date ends an 11-character field behind the maker's line: 2
      // blanks before a 9-character date, none before a longer one.
      {"merger", [](Console& c) { ShowMergerHelpBanner(c, "WORDlist JOINer", "1.6", "17-Mar-91"); },
       "WORDlist JOINer" + kMakerText + ", (Ver. 1.6)\n" + kMakerLine + "  17-Mar-91\n"},
      {"merger, a long date",
       [](Console& c) { ShowMergerHelpBanner(c, "WORDlist JOINer", "1.6", "17-March-1991"); },
       "WORDlist JOINer" + kMakerText + ", (Ver. 1.6)\n" + kMakerLine + "17-March-1991\n"},
  };
  for (const HelpCase& c : cases) {
    ConsoleFixture f;
    std::string out;
    f.WriteTo(out);
    c.show(f.console);
    EXPECT_EQ(out, c.text) << c.comment;
  }
}

}  // namespace
}  // namespace wordkit
