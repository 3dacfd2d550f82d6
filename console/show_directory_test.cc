#include "console/show_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/end_of_program.h"
#include "tests/program_fixture.h"
#include "tests/row_log.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;
using testing::Ended;
using testing::EndOf;
using testing::ProgramFixture;
using testing::RowLog;

constexpr const char* kMaskPrompt = "Enter a directory mask, e.g. *.* (Enter 0 to exit directory)";
// Yellow on black, the mark black on brown.
constexpr Palette kPalette = {
    .normalText = 14, .normalBackground = 0, .alertText = 0, .alertBackground = 14};
const std::regex kFreeSpace(", [0-9]+ bytes free of [0-9]+ on C:$");

// Five fields of 15 characters a row, as the screen keeps them (no
// trailing blanks).
std::vector<std::string> ListingRows(const std::vector<std::string>& fields) {
  std::vector<std::string> rows;
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string field = fields[i];
    field.resize(15, ' ');
    row += field;
    if (i % 5 == 4 || i + 1 == fields.size()) {
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
      row.clear();
    }
  }
  return rows;
}

// The totals line without its free-space part, which depends on the disk;
// that part is checked to be there (or not).
std::string TotalsWithoutSpace(const std::string& line, bool& hasSpace) {
  std::smatch match;
  hasSpace = std::regex_search(line, match, kFreeSpace);
  return hasSpace ? line.substr(0, match.position(0)) : line;
}

struct ShowDirectoryTest : ::testing::Test, ProgramFixture {
  void Touch(const fs::path& path) { std::ofstream(path) << "x"; }
  void MakeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // The lister with the recall text `lastMask`; gives the one it ends with.
  TextLine Show(const TextLine& lastMask) {
    return ShowDirectory(console, files, 80, kPalette, 79, lastMask);
  }
};

TEST_F(ShowDirectoryTest, ListsALargeDirectoryInPagesWithAttributesAndTotals) {
  fs::path big = root / "dicts" / "big";
  fs::create_directories(big);
  std::vector<std::string> fields = {".d", "..d", "ABCDEF~1.HIJdhr", "HIDDEN~1h"};
  // A hidden read-only directory whose alias, with its letters, fills the
  // field exactly.
  fs::create_directory(big / ".abcdefg.hij");
  MakeReadOnly(big / ".abcdefg.hij");
  Touch(big / ".hidden");
  for (int i = 0; i < 15; ++i) {
    std::string name = "s" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    fs::create_directory(big / name);
    if (i == 0) MakeReadOnly(big / name);
    fields.push_back("S" + name.substr(1) + (i == 0 ? "dr" : "d"));
  }
  for (int i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "w%03d.dny", i);
    Touch(big / name);
    if (i < 5) MakeReadOnly(big / name);
    std::snprintf(name, sizeof name, "W%03d.DNY%s", i, i < 5 ? "r" : "");
    fields.push_back(name);
  }
  Touch(big / "zz.txt");
  fields.push_back("ZZ.TXT");
  ASSERT_EQ(fields.size(), 170u);

  // The first pause is left with Enter, the second after typing (and
  // correcting) a text that is echoed and thrown away.
  keys.Add(
      "big\\\r\r"
      "ab\bc\r"
      "0\r");
  RowLog log(screen);
  const TextLine lastMask = Show("");

  std::vector<std::string> expected = {kMaskPrompt, "? big\\",
                                       "Directory using mask C:\\DICTS\\BIG\\*.*"};
  std::vector<std::string> rows = ListingRows(fields);
  expected.insert(expected.end(), rows.begin(), rows.begin() + 16);
  expected.push_back("Return to continue");
  expected.insert(expected.end(), rows.begin() + 16, rows.begin() + 32);
  expected.push_back("Return to continue ac");
  expected.insert(expected.end(), rows.begin() + 32, rows.end());
  expected.push_back("TOTALS");
  expected.push_back(kMaskPrompt);
  expected.push_back("? 0");
  std::vector<std::string> all = log.All();
  ASSERT_GE(all.size(), expected.size());
  all.resize(expected.size());
  bool hasSpace = false;
  std::string& totals = all[expected.size() - 3];
  EXPECT_EQ(TotalsWithoutSpace(totals, hasSpace), " 152 files, 18 directories");
  EXPECT_TRUE(hasSpace) << totals;
  totals = "TOTALS";
  EXPECT_EQ(all, expected);
  EXPECT_EQ(lastMask, "big\\");
}

TEST_F(ShowDirectoryTest, Masks) {
  WriteFile("words.dny", "a\r\n");
  WriteFile("notes.txt", "");
  fs::create_directory(root / "dicts" / "old");
  struct Case {
    std::string answer;
    std::vector<std::string> listing;  // from the "Directory using mask" line to the totals
    bool freeSpace;
    std::string lastMask;  // after the call; it starts as "prev"
  } cases[] = {
      // An empty answer lists the current directory and keeps the recall text.
      {"",
       {"Directory using mask C:\\DICTS\\*.*",
        ".d             ..d            NOTES.TXT      OLDd"
        "           WORDS.DNY",
        "   2 files, 3 directories"},
       true,
       "prev"},
      // Lower case is listed upper-cased; blanks are dropped from the mask
      // but kept in the recall text.
      {" *.dny",
       {"Directory using mask C:\\DICTS\\*.DNY", "WORDS.DNY", "   1 files, 0 directories"},
       true,
       " *.dny"},
      // The root has no "." and "..".
      {"\\", {"Directory using mask C:\\*.*", "DICTSd", "   0 files, 1 directories"}, true, "\\"},
      // Without a trailing backslash only the entry itself.
      {"old",
       {"Directory using mask C:\\DICTS\\OLD", "OLDd", "   0 files, 1 directories"},
       true,
       "old"},
      // A missing directory lists nothing, with the free space of the drive.
      {"nosuch\\*.*",
       {"Directory using mask C:\\DICTS\\NOSUCH\\*.*", "   0 files, 0 directories"},
       true,
       "nosuch\\*.*"},
      // A drive that does not exist: no free-space part.
      {"d:\\", {"Directory using mask D:\\*.*", "   0 files, 0 directories"}, false, "d:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    keys.Add(c.answer + "\r0\r");
    RowLog log(screen);
    const TextLine lastMask = Show("prev");
    std::vector<std::string> all = log.All();
    // The prompt, the answer, the listing, the prompt, "? 0" and the fresh
    // row behind it.
    ASSERT_EQ(all.size(), c.listing.size() + 5) << ::testing::PrintToString(all);
    EXPECT_EQ(all[0], kMaskPrompt);
    EXPECT_EQ(all[1], c.answer.empty() ? "?" : "? " + c.answer);
    bool hasSpace = false;
    all[all.size() - 4] = TotalsWithoutSpace(all[all.size() - 4], hasSpace);
    EXPECT_EQ(hasSpace, c.freeSpace);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end() - 3), c.listing);
    EXPECT_EQ(all[all.size() - 3], kMaskPrompt);
    EXPECT_EQ(all[all.size() - 2], "? 0");
    EXPECT_EQ(lastMask, c.lastMask);
  }
}

TEST_F(ShowDirectoryTest, AHostNameThatBeginsWithTwoDotsIsListedBesideTheParent) {
  // Only "." and ".." themselves are the directory's own entries.
  WriteFile("dots/..notes", "x");
  keys.Add("dots\\\r0\r");
  RowLog log(screen);
  Show("");
  std::vector<std::string> all = log.All();
  ASSERT_EQ(all.size(), 8u) << ::testing::PrintToString(all);
  bool hasSpace = false;
  EXPECT_EQ(TotalsWithoutSpace(all[4], hasSpace), "   1 files, 2 directories");
  EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.begin() + 4),
            (std::vector<std::string>{"Directory using mask C:\\DICTS\\DOTS\\*.*",
                                      ".d             ..d            NOTES~1h"}));
  // The name it is listed under leads back to it.
  const FileResult<HostFile> listed = files.Bind("dots\\notes~1");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->name, "..notes");
}

TEST_F(ShowDirectoryTest, ZeroEnds) {
  struct Case {
    std::string keys;
    std::string lastMask;
  } cases[] = {
      // 0 ends at once and leaves the recall text alone.
      {"0\r", "prev"},
      // So does 0 between blanks, which becomes the recall text.
      {" 0 \r", " 0 "},
      // The recall key brings back the last mask.
      {testing::kUp + "\r0\r", "prev"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastMask);
    WriteFile("prev", "");
    keys.Add(c.keys);
    const TextLine lastMask = Show("prev");
    EXPECT_FALSE(keys.KeyPressed());
    EXPECT_EQ(lastMask, c.lastMask);
  }
}

TEST_F(ShowDirectoryTest, MaskPromptMarksEnterZeroInTheMarkColours) {
  screen.SetTextColor(14);
  screen.SetTextBackground(0);
  keys.Add("0\r");
  Show("");
  ASSERT_EQ(screen.RowText(0), kMaskPrompt);
  const std::string marked = "Enter 0 ";
  const int markStart = 34;  // after "Enter a directory mask, e.g. *.* ("
  for (int column = 0; column < 60; ++column) {
    bool inMark = column >= markStart && column < markStart + static_cast<int>(marked.size());
    EXPECT_EQ(screen.At(0, column).attr, inMark ? 0x60 : 0x0E) << "column " << column;
  }
  EXPECT_EQ(screen.Attribute(), 0x0E);
}

TEST_F(ShowDirectoryTest, CancelledAbortAsksForTheMaskAgain) {
  keys.Add(testing::kAbort + "x" + "0\r");
  Show("");
  EXPECT_THAT(Rows(),
              ::testing::ElementsAre(kMaskPrompt, "?", "You requested program abort",
                                     "Press TAB to confirm, any other key to cancel", "? 0"));

  keys.Add(testing::kAbort + testing::kTab);
  EXPECT_THAT(EndOf([&] { Show(""); }), Ended(0)) << "a confirmed abort ends the program";
}

TEST_F(ShowDirectoryTest, RowsAndPauses) {
  const std::string five = "FA             FB             FC             FD             FE";
  struct Case {
    int entries;
    int pageEntries;
    std::string keys;               // for the pauses
    std::vector<std::string> rows;  // the listing up to the totals
  } cases[] = {
      // A partial row is ended before the totals.
      {7, 80, "", {five, "FF             FG"}},
      // Five entries end their row and nothing more.
      {5, 80, "", {five}},
      // A page that ends with the last entry still pauses before the totals.
      {10,
       5,
       "\r\r",
       {five, "Return to continue",
        "FF             FG             FH             FI             FJ", "Return to continue"}},
      // Backspace as the first key at a pause leaves the prompt's blank:
      // what is typed next stands behind it.
      {10,
       5,
       "\bx\r\r",
       {five, "Return to continue x",
        "FF             FG             FH             FI             FJ", "Return to continue"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::string name = "d" + std::to_string(c.entries);
    fs::create_directory(root / "dicts" / name);
    for (int i = 0; i < c.entries; ++i)
      Touch(root / "dicts" / name / ("f" + std::string(1, 'a' + i)));
    keys.Add(c.keys);
    RowLog log(screen);
    ListDirectory(console, files, c.pageEntries, "C:\\DICTS\\" + name + "\\", "F?");
    std::vector<std::string> all = log.All();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "");
    all.pop_back();
    ASSERT_FALSE(all.empty());
    bool hasSpace = false;
    EXPECT_EQ(TotalsWithoutSpace(all.back(), hasSpace), std::string(c.entries < 10 ? "   " : "  ") +
                                                            std::to_string(c.entries) +
                                                            " files, 0 directories");
    all.pop_back();
    EXPECT_EQ(all, c.rows);
    EXPECT_FALSE(keys.KeyPressed());
  }
}

}  // namespace
}  // namespace wordkit
