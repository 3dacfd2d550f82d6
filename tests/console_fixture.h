// A console over the screen model, a scripted keyboard and a fixed clock,
// for tests of the console toolkit and of whole programs run in-process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "process/clock.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "tests/fixed_clock.h"
#include "tests/scripted_keyboard.h"

namespace wordkit::testing {

// Key codes as the keyboard gives them.
inline const std::string kUp = std::string("\0H", 2);
inline const std::string kLeft = std::string("\0K", 2);
inline const std::string kRight = std::string("\0M", 2);
inline const std::string kHome = std::string("\0G", 2);
inline const std::string kEnd = std::string("\0O", 2);
inline const std::string kIns = std::string("\0R", 2);
inline const std::string kDel = std::string("\0S", 2);
inline const std::string kF1 = std::string("\0;", 2);
inline const std::string kAbort = "\x03";
inline const std::string kTab = "\t";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";

struct ConsoleFixture {
  ConsoleFixture() : console(screen, keys, clock) {}

  // The rows of the screen from `first` (0-based) without trailing blanks,
  // down to the last row that holds text.
  std::vector<std::string> Rows(int first = 0) const {
    std::vector<std::string> rows;
    for (int r = first; r < kScreenRows; ++r) rows.push_back(screen.RowText(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  // Sends what the console writes to `text` instead of the screen: every
  // byte, trailing blanks included, which the rows of the screen drop.
  void WriteTo(std::string& text) {
    console.useStandardStreams = true;
    console.standardOutput = [&text](std::string_view part) { text += part; };
  }

  Screen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  Console console;
};

}  // namespace wordkit::testing
