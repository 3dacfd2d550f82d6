#include "terminal/transcript_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wordkit {
namespace {

struct Transcript {
  Transcript() : output(screen, [this](std::string_view bytes) { sent += bytes; }) {
    screen.SetObserver(&output);
  }
  // What has left once the program waits for a key.
  const std::string& Shown() {
    screen.Sync();
    return sent;
  }
  Screen screen;
  std::string sent;
  TranscriptOutput output;
};

const std::string kRule = [] {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "\xE2\x95\x90";  // U+2550
  return rule;
}();

TEST(TranscriptOutputTest, BannerAndRowsAsTheCursorLeavesThem) {
  Transcript t;
  t.screen.SetMode();
  t.screen.SetTextColor(14);
  t.screen.WriteLine("WORDlist JOINer, Ver 1.6");
  t.screen.WriteLine("by the makers   17-Mar-91   ");
  // A full row of the double line wraps to the window's first row.
  t.screen.Write(std::string(80, '\xCD'));
  t.screen.SetWindow(1, 4, 80, 24);
  EXPECT_EQ(t.Shown(), "WORDlist JOINer, Ver 1.6\nby the makers   17-Mar-91\n" + kRule + "\n");
  t.sent.clear();
  // The prompt's row goes out as far as it is written while the answer is
  // awaited, and the rest of it when the answer ends it.
  t.screen.Write("NAME OF DICTIONARY: ");
  EXPECT_EQ(t.Shown(), "NAME OF DICTIONARY:");
  t.screen.Write("english");
  t.screen.WriteLine();
  EXPECT_EQ(t.Shown(), "NAME OF DICTIONARY: english\n");
}

TEST(TranscriptOutputTest, RowsLeftAgainUnchangedAreNotRepeated) {
  Transcript t;
  t.screen.SetMode();
  t.screen.WriteLine("hello");
  t.screen.WriteLine("");
  t.screen.GotoXY(3, 1);
  t.screen.GotoXY(1, 3);
  EXPECT_EQ(t.Shown(), "hello\n\n");
  // Changed, it is written again.
  t.screen.GotoXY(1, 1);
  t.screen.Write("J");
  t.screen.GotoXY(1, 3);
  EXPECT_EQ(t.Shown(), "hello\n\nJello\n");
}

// The cursor back on a row that went out whole, behind its text, as a
// program that ends or waits there leaves it: nothing of the row is sent
// again, unless it changed.
TEST(TranscriptOutputTest, ARowSentWholeIsNotSentAgainWhereTheCursorComesBack) {
  struct Case {
    const char* comment;
    const char* written;  // on the row, then the cursor leaves it
    bool finish;          // the program ends there, else it waits there
    const char* sent;
  };
  const Case cases[] = {
      {"a wait on the row", "", false, ""},
      {"the end on the row", "", true, ""},
      {"changed, the row goes out whole again when it is left", "!", false, "hello!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    Transcript t;
    t.screen.SetMode();
    t.screen.WriteLine("hello");
    t.screen.WriteLine("world");
    EXPECT_EQ(t.Shown(), "hello\nworld\n");
    t.sent.clear();
    t.screen.GotoXY(6, 1);
    t.screen.Write(c.written);
    if (c.finish) {
      t.screen.Finish();
    } else {
      t.Shown();
      t.screen.GotoXY(1, 3);
      t.Shown();
    }
    EXPECT_EQ(t.sent, c.sent);
  }
}

TEST(TranscriptOutputTest, ClearingWritesNothing) {
  Transcript t;
  t.screen.SetMode();
  t.screen.SetWindow(1, 4, 80, 24);
  t.screen.WriteLine("AGAIN (from beginning) (N,y)? Y");
  t.screen.ClearWindow();
  EXPECT_EQ(t.Shown(), "AGAIN (from beginning) (N,y)? Y\n");
  // The same text on the cleared row is new output.
  t.screen.WriteLine("AGAIN (from beginning) (N,y)? Y");
  EXPECT_EQ(t.Shown(), "AGAIN (from beginning) (N,y)? Y\nAGAIN (from beginning) (N,y)? Y\n");
}

TEST(TranscriptOutputTest, ScrolledRowsOnceEach) {
  Transcript t;
  t.screen.SetMode();
  t.screen.SetWindow(1, 4, 80, 24);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    t.screen.WriteLine("line " + std::to_string(i));
    expected += "line " + std::to_string(i) + "\n";
  }
  // Moving about the scrolled window writes nothing new.
  t.screen.GotoXY(1, 1);
  t.screen.GotoXY(1, 21);
  t.screen.Finish();
  EXPECT_EQ(t.sent, expected);
}

// Each row's state (written, what was written, what went out early) moves
// with the row through many scrolls of a window smaller than the screen,
// and a row scrolled in starts afresh: blank lines and prompts in the
// window come out once each, and no row, inside the window or outside,
// is written again when the cursor passes it later.
TEST(TranscriptOutputTest, RowsKeepTheirStateThroughManyScrollsOfAWindow) {
  Transcript t;
  t.screen.SetMode();
  t.screen.WriteLine("top");
  t.screen.SetWindow(1, 3, 80, 10);
  std::string expected = "top\n";
  for (int i = 0; i < 100; ++i) {
    if (i % 10 == 9) {
      t.screen.Write("P? ");
      t.Shown();
      t.screen.WriteLine("x");
      expected += "P? x\n";
    } else {
      const std::string line = i % 3 == 0 ? "" : "line " + std::to_string(i);
      t.screen.WriteLine(line);
      expected += line + "\n";
    }
  }
  t.screen.SetWindow(1, 1, 80, 25);
  for (int row = 1; row <= 25; ++row) t.screen.GotoXY(1, row);
  t.screen.Finish();
  EXPECT_EQ(t.sent, expected);
}

TEST(TranscriptOutputTest, BellWhenItRings) {
  Transcript t;
  t.screen.SetMode();
  t.screen.WriteLine("FATAL ERROR");
  t.screen.Bell();
  t.screen.Write("next\a");
  t.screen.WriteLine();
  EXPECT_EQ(t.sent, "");  // held until the program waits or ends
  EXPECT_EQ(t.Shown(), "FATAL ERROR\n\a\anext\n");
}

TEST(TranscriptOutputTest, FinishWritesTheLastRowWithALineEnd) {
  struct Case {
    std::string written;
    std::string sent;
  };
  const Case cases[] = {
      // The closing line of a normal end gets a line end here, as text
      // files do, though the screen has none.
      {"bye\r\nclosing line  ", "bye\nclosing line\n"},
      // The cursor on an empty row: nothing more.
      {"bye\r\n", "bye\n"},
      // Glyphs as UTF-8; byte 0 shows as a blank.
      {std::string("\xCD\x00x\x00", 4), "\xE2\x95\x90 x\n"},
  };
  for (const Case& c : cases) {
    Transcript t;
    t.screen.SetMode();
    t.screen.Write(c.written);
    t.screen.Finish();
    t.screen.Finish();
    EXPECT_EQ(t.sent, c.sent) << c.written;
  }
}

// A row that the program waits on goes out up to the cursor, the first
// time it waits there; the rest follows when the row is left. Each case is
// a run of steps, `|` marking each wait for a key, and what the transcript
// has sent at each wait and at the end.
TEST(TranscriptOutputTest, ARowWaitedOnGoesOutUpToTheCursorAndReadsOnce) {
  struct Case {
    const char* comment;
    std::vector<std::string> steps;  // written between the waits
    std::vector<std::string> sent;   // after each wait, then at the end
  };
  const Case cases[] = {
      {"the prompt goes out without its blank; typing adds nothing until the line end",
       {"P? ", "a", "b", "\r\n"},
       {"P?", "", "", " ab\n"}},
      {"edits behind the prompt (Backspace, a recall) are only seen as finally left",
       {"P? ", "ab", "\b \b", "\rP? xyz", "\r\n"},
       {"P?", "", "", "", " xyz\n"}},
      {"a wait with the cursor inside the text sends the text before the cursor",
       {"ABCDEF\b\b\b\b", "\r\n"},
       {"AB", "CDEF\n"}},
      {"a bell while the prompt waits follows it", {"P? ", "\a", "x\r\n"}, {"P?", "\a", " x\n"}},
      {"written over within the part that went out: that part ends as a line of its own, the row "
       "follows as finally left",
       {"ABC", "\rXY\r\n"},
       {"ABC", "\nXYC\n"}},
      {"the program ends while the row waits: the rest with a line end",
       {"AGAIN? ", "n"},
       {"AGAIN?", " n\n"}},
      {"a wait on an empty row sends nothing, a later one the text before the cursor",
       {"", "x", "\r\n"},
       {"", "x", "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    Transcript t;
    t.screen.SetMode();
    t.screen.SetWindow(1, 4, 80, 24);
    t.Shown();
    t.sent.clear();
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      t.screen.Write(c.steps[i]);
      if (i + 1 == c.steps.size()) break;
      sent.push_back(t.Shown());
      t.sent.clear();
    }
    t.screen.Finish();
    sent.push_back(t.sent);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(TranscriptOutputTest, ClearingEndsThePartOfARowThatWentOut) {
  Transcript t;
  t.screen.SetMode();
  t.screen.SetWindow(1, 4, 80, 24);
  t.screen.Write("AGAIN? ");
  EXPECT_EQ(t.Shown(), "AGAIN?");
  t.screen.ClearWindow();
  t.screen.Write("NAME? x");
  t.screen.WriteLine();
  EXPECT_EQ(t.Shown(), "AGAIN?\nNAME? x\n");
}

TEST(TranscriptOutputTest, WrappedRows) {
  Transcript t;
  t.screen.SetMode();
  t.screen.Write(std::string(85, 'x'));
  t.screen.Finish();
  EXPECT_EQ(t.sent, std::string(80, 'x') + "\nxxxxx\n");
}

}  // namespace
}  // namespace wordkit
