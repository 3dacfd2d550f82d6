/*
 * Runs AskYesNo on scripted keys and checks its result, the rows left on the screen and the number
 * of bells. A table covers hints, defaults and refusals, with a fresh fixture for each case. A
 * second test covers keys typed ahead and a cancelled abort.
 */
#include "console/ask_yes_no.h"

#include <gtest/gtest.h>

#include "tests/console_fixture.h"

namespace wordkit {
namespace {

using namespace wordkit::testing;

struct YesNoCase {
  const char* what;
  char defaultLetter;
  // Each refused attempt takes its own Enter, so a case with one refusal holds two carriage
  // returns.
  std::string keys;
  bool yes;
  // A prompt with nothing typed behind it is expected without its final blank, although AskYesNo
  // writes one.
  std::vector<std::string> rows;
  // Counts the line editor's bell too: Up without recall text rings once, yet the Enter after it
  // is accepted.
  int bells;
};

TEST(AskYesNoTest, HintDefaultAndAcceptedAnswers) {
  const YesNoCase cases[] = {
      {"Enter takes the default N", 'N', "\r", false, {"DIRECTORY (N,y)?"}, 0},
      {"Enter takes the default Y", 'Y', "\r", true, {"DIRECTORY (n,Y)?"}, 0},
      {"a lower-case default letter counts", 'y', "\r", true, {"DIRECTORY (n,Y)?"}, 0},
      {"y answers yes whatever the default", 'N', "y\r", true, {"DIRECTORY (N,y)? y"}, 0},
      {"N answers no whatever the default", 'Y', "N\r", false, {"DIRECTORY (n,Y)? N"}, 0},
      {"a typed-out yes beeps and asks again",
       'N',
       "yes\ry\r",
       true,
       {"DIRECTORY (N,y)? yes", "DIRECTORY (N,y)? y"},
       1},
      {"a leading blank is refused",
       'N',
       " y\rn\r",
       false,
       {"DIRECTORY (N,y)?  y", "DIRECTORY (N,y)? n"},
       1},
      {"another letter is refused",
       'Y',
       "x\r\r",
       true,
       {"DIRECTORY (n,Y)? x", "DIRECTORY (n,Y)?"},
       1},
      {"no default: Enter alone is refused",
       ' ',
       "\ry\r",
       true,
       {"DIRECTORY (n,y)?", "DIRECTORY (n,y)? y"},
       1},
      {"a digit as default is no default",
       '5',
       "\rn\r",
       false,
       {"DIRECTORY (n,y)?", "DIRECTORY (n,y)? n"},
       1},
      {"Up has no recall text and beeps", 'N', kUp + "\r", false, {"DIRECTORY (N,y)?"}, 1},
      {"Up after Esc recalls the typed text",
       'N',
       "y" + kEsc + kUp + "\r",
       true,
       {"DIRECTORY (N,y)? y"},
       0},
  };
  for (const YesNoCase& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleFixture f;
    f.screen.SetMode();
    f.keys.Add(c.keys);
    EXPECT_EQ(AskYesNo(f.console, "DIRECTORY", c.defaultLetter), c.yes);
    EXPECT_EQ(f.Rows(), c.rows);
    EXPECT_EQ(f.screen.Bells(), c.bells);
  }
}

TEST(AskYesNoTest, KeysTypedAheadNeverAnswerAndAnAbortAsksTheSameQuestion) {
  ConsoleFixture f;
  f.screen.SetMode();
  // This y has to be flushed before the question is asked; if it were read, the result would be
  // true.
  f.keys.TypeAhead("y\r");
  // The x cancels the abort and the question comes back; the last Enter then takes the default N,
  // hence false.
  f.keys.Add(kAbort + "x" + "\r");
  EXPECT_FALSE(AskYesNo(f.console, "AGAIN (from beginning)", 'N'));
  EXPECT_EQ(f.Rows(), (std::vector<std::string>{
                          "AGAIN (from beginning) (N,y)?",
                          "You requested program abort",
                          "Press TAB to confirm, any other key to cancel",
                          "AGAIN (from beginning) (N,y)?",
                      }));
}

}  // namespace
}  // namespace wordkit
