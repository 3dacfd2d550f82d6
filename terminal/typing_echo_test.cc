#include "terminal/typing_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp437.h"

namespace wordkit {
namespace {

// The lines of a terminal that takes CR, LF, BEL, CSI K and CSI n D, the
// text in UTF-8, one cell per character. Its output processing is on, as
// the echo's terminal keeps it: LF also returns the carriage.
struct LineTerminal {
  void Feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const char b = bytes[at];
      if (b == '\r') {
        column = 0;
      } else if (b == '\n') {
        ++row;
        column = 0;
      } else if (b == '\a') {
        ++bells;
      } else if (b == '\x1b') {
        std::size_t end = bytes.find_first_of("KD", at);
        ASSERT_NE(end, std::string_view::npos);
        const std::string_view parameter = bytes.substr(at + 2, end - at - 2);
        if (bytes[end] == 'K') {
          Line().resize(std::min<std::size_t>(Line().size(), column));
        } else {
          column -= parameter.empty() ? 1 : std::stoi(std::string(parameter));
        }
        at = end + 1;
        continue;
      } else {
        const long codePoint = DecodeUtf8(bytes, at);
        std::u32string& line = Line();
        if (line.size() <= column) line.resize(column + 1, U' ');
        line[column++] = static_cast<char32_t>(codePoint);
        continue;
      }
      ++at;
    }
  }
  std::u32string& Line() {
    if (lines.size() <= row) lines.resize(row + 1);
    return lines[row];
  }
  // The lines as UTF-8, down to the cursor's.
  std::vector<std::string> Text() {
    Line();
    std::vector<std::string> text;
    for (const std::u32string& line : lines) {
      std::string utf8;
      for (char32_t c : line) AppendUtf8(utf8, c);
      text.push_back(utf8);
    }
    return text;
  }
  std::vector<std::u32string> lines;
  std::size_t row = 0;
  std::size_t column = 0;
  int bells = 0;
};

// The transcript into a pipe, whose reader shows it on the terminal, or
// into a file; the echo on the terminal.
struct Echoed {
  explicit Echoed(bool intoPipe)
      : transcript(screen,
                   [this, intoPipe](std::string_view bytes) {
                     sent += bytes;
                     if (intoPipe) terminal.Feed(bytes);
                   }),
        echo(
            screen, transcript, [this](std::string_view bytes) { terminal.Feed(bytes); },
            intoPipe) {
    screen.SetObserver(&echo);
    screen.SetMode();
    screen.SetWindow(1, 4, 80, 24);
  }
  Screen screen;
  std::string sent;
  LineTerminal terminal;
  TranscriptOutput transcript;
  TypingEcho echo;
};

enum class Then { kNothing, kWait, kRedraw, kFinish };

struct Step {
  std::string written;
  Then then;
  // The terminal's lines afterwards, and the cursor's column.
  std::vector<std::string> lines;
  std::size_t column;
};

// A prompt answered with an edit and a bell, a report on a row the program
// does not wait on, a stop, and the end: the terminal shows each row once,
// the prompt row as it stands at each wait, whether the transcript reaches
// it through a pipe's reader or the echo copies it there.
TEST(TypingEchoTest, TheTerminalShowsThePromptRowAsItStandsAndEachRowOnce) {
  const Step steps[] = {
      // The prompt's blank is not drawn until something follows it.
      {"P? ", Then::kWait, {"P?"}, 2},
      {"ab", Then::kWait, {"P? ab"}, 5},
      {"\b\b\a", Then::kWait, {"P? ab"}, 3},
      {"\r\n", Then::kNothing, {"P?"}, 2},
      {"REPORT\r\n", Then::kNothing, {"P?"}, 2},
      {"AGAIN? ", Then::kWait, {"P? ab", "REPORT", "AGAIN?"}, 6},
      // After a stop the row is drawn whole where the cursor stands.
      {"", Then::kRedraw, {"P? ab", "REPORT", "AGAIN? "}, 7},
      {"n", Then::kFinish, {"P? ab", "REPORT", "AGAIN? n", ""}, 0},
  };
  for (const bool intoPipe : {true, false}) {
    SCOPED_TRACE(intoPipe ? "into a pipe" : "into a file");
    Echoed e(intoPipe);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.written);
      e.screen.Write(step.written);
      if (step.then == Then::kWait) e.screen.Sync();
      if (step.then == Then::kRedraw) e.echo.Redraw();
      if (step.then == Then::kFinish) e.screen.Finish();
      EXPECT_EQ(e.terminal.Text(), step.lines);
      EXPECT_EQ(e.terminal.column, step.column);
    }
    EXPECT_EQ(e.terminal.bells, 1);
    // The transcript is the same as without the echo.
    EXPECT_EQ(e.sent, "P?\a ab\nREPORT\nAGAIN? n\n");
  }
}

// The window cleared under a row the echo drew: the line goes back to what
// the transcript had sent of the row, which it ends there.
TEST(TypingEchoTest, AClearedRowEndsTheLine) {
  for (const bool intoPipe : {true, false}) {
    SCOPED_TRACE(intoPipe ? "into a pipe" : "into a file");
    Echoed e(intoPipe);
    e.screen.Write("P? ");
    e.screen.Sync();
    e.screen.Write("x");
    e.screen.Sync();
    e.screen.ClearWindow();
    e.screen.Write("NEXT? ");
    e.screen.Sync();
    EXPECT_EQ(e.terminal.Text(), (std::vector<std::string>{"P?", "NEXT?"}));
    EXPECT_EQ(e.sent, "P?\nNEXT?");
  }
}

}  // namespace
}  // namespace wordkit
