/*
 * Checks the layout of both programs' banners, not the maker's full wording. The start-up banners
 * are read back from the screen, the help banners from a string that collects standard output.
 * Blanks before a date are counted exactly: the expected run must be there, and the character
 * before it must not be blank.
 */
#include "console/banners.h"

#include <gtest/gtest.h>

#include "tests/console_fixture.h"

namespace wordkit {
namespace {

using namespace wordkit::testing;

TEST(BannersTest, StartUpBannersFillRowsOneToThreeAndLeaveTheCursorOnRowFour) {
  for (bool merger : {false, true}) {
    ConsoleFixture f;
    f.screen.SetMode();
    if (merger) {
      ShowMergerBanner(f.console);
    } else {
      ShowBanner(f.console, "WORDlist FIXer", "2.4", "17-Mar-96");
    }
    std::vector<std::string> rows = f.Rows();
    ASSERT_EQ(rows.size(), 3u);
    // With position 0, rfind can match only at the start, so a result of 0 means the row begins
    // with this text.
    EXPECT_EQ(rows[0].rfind(merger ? "WORDlist JOINer, Ver 1.6" : "WORDlist FIXer, Ver 2.4", 0),
              0u);
    // A 9-character date: 4 blanks before it in the editor, always 3 in the merger.
    const std::string datePart = merger ? "   17-Mar-91" : "    17-Mar-96";
    // Keeps the unsigned subtractions below from wrapping round on a short row.
    ASSERT_GT(rows[1].size(), datePart.size());
    EXPECT_EQ(rows[1].substr(rows[1].size() - datePart.size()), datePart);
    EXPECT_NE(rows[1][rows[1].size() - datePart.size() - 1], ' ');
    EXPECT_EQ(rows[2], std::string(80, '\xCD'));
    // Counted from 0, so 3 is row 4.
    EXPECT_EQ(f.screen.CursorRow(), 3);
    EXPECT_EQ(f.screen.CursorColumn(), 0);
  }
}

TEST(BannersTest, HelpBanners) {
  std::string out;
  ConsoleFixture f;
  f.console.standardOutput = [&](std::string_view text) { out += text; };
  f.console.useStandardStreams = true;
  ShowHelpBanner(f.console, "WORDlist FIXer", "2.4", "17-Mar-96");
  // An empty line first, then the title row with the version and the date.
  ASSERT_EQ(out.rfind("\nWORDlist FIXer", 0), 0u);
  std::string titleRow = out.substr(1, out.find('\n', 1) - 1);
  EXPECT_TRUE(titleRow.ends_with(", (Ver. 2.4) 17-Mar-96")) << titleRow;

  out.clear();
  ShowMergerHelpBanner(f.console, "WORDlist JOINer", "1.6", "17-Mar-91");
  ASSERT_EQ(out.rfind("WORDlist JOINer", 0), 0u);
  std::string first = out.substr(0, out.find('\n'));
  EXPECT_TRUE(first.ends_with(", (Ver. 1.6)")) << first;
  std::string second = out.substr(first.size() + 1);
  // A 9-character date: 2 blanks before it.
  EXPECT_TRUE(second.ends_with("  17-Mar-91\n")) << second;
  // Two blanks, the date and the line end take 12 characters, so the 13th from the end stands just
  // before the blanks.
  EXPECT_NE(second[second.size() - 13], ' ');
}

}  // namespace
}  // namespace wordkit
