#include "console/run_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "process/program_end.h"
#include "tests/program_fixture.h"

namespace wordkit {
namespace {

using testing::ProgramFixture;

// What the parts a program brings did, in the order they ran. The parts are
// plain functions, so they write here.
std::string calls;

void ShowHelpForTest(Console&) {
  calls += "help ";
  EndProgram(0);
}
void ShowUsageForTest(Console&) {
  calls += "usage ";
  EndProgram(0);
}
void UseColoursForTest(Console& console) {
  calls += "colours ";
  console.screen.SetTextColor(14);
}
void ShowBannerForTest(Console& console) {
  calls += "banner ";
  console.WriteLine("BANNER");
}

const ProgramStart kStart{ShowHelpForTest, ShowUsageForTest, UseColoursForTest, ShowBannerForTest,
                          "wordtest"};

const std::string kClosingLine = " DATE: Sun-1-January-1980 09:05:03   ELAPSED: 00:00:00.00";

TEST(RunProgramTest, EachWayARunGoes) {
  struct Case {
    const char* comment;
    std::vector<std::string> args;
    bool screenUsable;
    std::function<void()> body;  // what the program's part does after its line
    std::string calls;
    int exitCode;
    std::vector<std::string> rows;
  } cases[] = {
      {"the program's own part runs in the window; the closing line follows",
       {},
       true,
       [] {},
       "prepare colours banner body ",
       0,
       {"BANNER", "", "", "BODY", kClosingLine}},
      // Help and usage come before the screen is prepared, and end the run.
      {"help", {"?"}, true, [] {}, "help ", 0, {}},
      {"another argument", {"x"}, true, [] {}, "usage ", 0, {}},
      {"two arguments", {"?", "?"}, true, [] {}, "usage ", 0, {}},
      {"a terminal that cannot be used: nothing is drawn", {}, false, [] {}, "prepare ", 1, {}},
      {"an end from inside a step: no closing line",
       {},
       true,
       [] { EndProgram(0); },
       "prepare colours banner body ",
       0,
       {"BANNER", "", "", "BODY"}},
      {"a run-time error: its report on the screen, its number the exit code",
       {},
       true,
       [] { RunTimeError(2, "c:\\dicts\\words.dny"); },
       "prepare colours banner body ",
       2,
       {"BANNER", "", "", "BODY",
        "RUN-TIME ERROR 2 (No such file or directory) ON FILE c:\\dicts\\words.dny"}},
      {"memory that cannot be had at a step: a run-time error of its own",
       {},
       true,
       [] { throw std::bad_alloc(); },
       "prepare colours banner body ",
       12,
       {"BANNER", "", "", "BODY", "RUN-TIME ERROR 12 (Cannot allocate memory)"}},
  };
  for (const Case& c : cases) {
    ProgramFixture f;
    f.clock.time.hour = 9;
    f.clock.time.minute = 5;
    f.clock.time.second = 3;
    f.clock.time.hundredths = 50;
    f.host.prepareScreen = [&] {
      calls += "prepare ";
      return c.screenUsable;
    };
    calls.clear();
    double startTime = -1;
    const int code = RunProgram(f.host, c.args, kStart, [&](Console& console) {
      calls += "body ";
      startTime = console.StartTime;
      // The window starts on row 4, below the banner.
      console.WriteLine("BODY");
      c.body();
    });
    EXPECT_EQ(calls, c.calls) << c.comment;
    EXPECT_EQ(code, c.exitCode) << c.comment;
    EXPECT_EQ(f.Rows(), c.rows) << c.comment;
    // The program's part sees StartTime as the clock gave it at start-up.
    const bool bodyRan = c.calls.ends_with("body ");
    EXPECT_EQ(startTime, bodyRan ? 9 * 3600 + 5 * 60 + 3.5 : -1) << c.comment;
  }
}

// Memory short before the screen is prepared has no screen to be reported
// on: it goes on to the caller, which says so on standard error.
TEST(RunProgramTest, MemoryShortBeforeTheScreenGoesOnToTheCaller) {
  ProgramFixture f;
  f.host.prepareScreen = []() -> bool { throw std::bad_alloc(); };
  calls.clear();
  EXPECT_THROW(RunProgram(f.host, {}, kStart, [](Console&) { calls += "body "; }), std::bad_alloc);
  EXPECT_EQ(calls, "");
  EXPECT_EQ(f.Rows(), std::vector<std::string>{});
}

// Every command line but the empty one ends the run before the screen is
// prepared: with the help screen, the version line on standard output, or
// the usage text; exit code 0 each time.
TEST(RunProgramTest, CommandLinesThatEndTheRunAtOnce) {
  const std::string versionLine = std::string("wordtest (wordkit) ") + WORDKIT_VERSION + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string calls;
    std::string standardOutput;
  } cases[] = {
      {{"?"}, "help ", ""},
      {{"--help"}, "help ", ""},  // the same help screen under the Linux option
      {{"--version"}, "", versionLine},
      // Nothing else is an option: short forms, other spellings,
      // abbreviations, values, and a second argument after an option.
      {{"-h"}, "usage ", ""},
      {{"-v"}, "usage ", ""},
      {{"-?"}, "usage ", ""},
      {{"--foo"}, "usage ", ""},
      {{"--HELP"}, "usage ", ""},
      {{"--vers"}, "usage ", ""},
      {{"--version=1"}, "usage ", ""},
      {{"--"}, "usage ", ""},
      {{"--help", "x"}, "usage ", ""},
      {{"--version", "--version"}, "usage ", ""},
      {{"x", "--help"}, "usage ", ""},
      {{"?", "x"}, "usage ", ""},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    ProgramFixture f;
    f.host.prepareScreen = [] {
      calls += "prepare ";
      return true;
    };
    calls.clear();
    const int code = RunProgram(f.host, c.args, kStart, [](Console&) { calls += "body "; });
    EXPECT_EQ(calls, c.calls) << shown;
    EXPECT_EQ(code, 0) << shown;
    EXPECT_EQ(f.standardOutput, c.standardOutput) << shown;
    EXPECT_EQ(f.Rows(), std::vector<std::string>{}) << shown;
  }
}

}  // namespace
}  // namespace wordkit
