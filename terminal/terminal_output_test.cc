#include "terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "terminal/transcript_output.h"

namespace wordkit {
namespace {

constexpr char kRestore[] =
    "\x1b[0m\x1b[0 q\x1b[?25h\x1b"
    "7\x1b[r\x1b"
    "8";

// A screen with its terminal output collected in `sent`.
struct Terminal {
  explicit Terminal(bool linuxConsole = false, bool eraseInColour = true)
      : output(
            screen, [this](std::string_view bytes) { sent += bytes; },
            TerminalTraits{linuxConsole, eraseInColour}) {
    screen.SetObserver(&output);
  }
  // Mode, the window below a banner row, and what that costs, forgotten.
  void Start() {
    screen.SetMode();
    screen.SetWindow(1, 4, 80, 24);
    screen.Sync();
    sent.clear();
  }
  std::string Take() {
    std::string s = std::move(sent);
    sent.clear();
    return s;
  }
  Screen screen;
  std::string sent;
  TerminalOutput output;
};

TEST(TerminalOutputTest, ModeSetClearsAndHomes) {
  Terminal t;
  t.screen.SetMode();
  EXPECT_EQ(t.sent, "");  // nothing leaves before the program waits
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\x1b[0;37;40m\x1b[2J\x1b[r\x1b[3 q\x1b[?25h");
}

TEST(TerminalOutputTest, BannerAndWindow) {
  Terminal t;
  t.screen.SetMode();
  t.screen.SetTextColor(14);
  t.screen.WriteLine("AB");
  t.screen.SetWindow(1, 4, 80, 24);
  t.screen.Sync();
  // Clear, then the region (which homes the cursor), then the banner cells
  // and the cursor to the window's home.
  EXPECT_EQ(t.Take(), "\x1b[0;37;40m\x1b[2J\x1b[r\x1b[4;24r\x1b[93mAB\x1b[4H\x1b[3 q\x1b[?25h");
}

TEST(TerminalOutputTest, LineAndAttributes) {
  Terminal t;
  t.Start();
  t.screen.Write("a");
  t.screen.SetTextColor(12);
  t.screen.Write("b");
  t.screen.SetTextColor(7);
  t.screen.SetTextBackground(1);
  t.screen.Write("c");
  t.screen.Sync();
  // A reset costs no more than ending the bold.
  EXPECT_EQ(t.Take(), "a\x1b[91mb\x1b[0;37;44mc");
  // Nothing changed, nothing sent.
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "");
}

TEST(TerminalOutputTest, ScrollCostsOneLineFeed) {
  Terminal t;
  t.Start();
  t.screen.GotoXY(1, 21);
  t.screen.Write("xyz");
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\x1b[24Hxyz");
  t.screen.Write("\r\nuvw");
  t.screen.Sync();
  // The line feed on the region's bottom row scrolls; then a carriage
  // return, since a line feed may or may not return it.
  EXPECT_EQ(t.Take(), "\n\ruvw");
}

TEST(TerminalOutputTest, FullRowLeavesThePositionUnknown) {
  Terminal t;
  t.Start();
  t.screen.Write(std::string(80, 'x'));
  t.screen.Sync();
  // After column 80 the terminal waits to wrap: the cursor is placed anew.
  EXPECT_EQ(t.Take(), std::string(80, 'x') + "\x1b[5H");
}

TEST(TerminalOutputTest, GlyphsAsUtf8) {
  Terminal t;
  t.Start();
  // 205 is the double line; 1 a face; 27 is a glyph too, never a control code.
  t.screen.Write("\xCD\x01\x1b\x7F");
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\xE2\x95\x90\xE2\x98\xBA\xE2\x86\x90\xE2\x8C\x82");
}

TEST(TerminalOutputTest, ClearingErasesRows) {
  Terminal t;
  t.Start();
  t.screen.Write("hello world");
  t.screen.Sync();
  t.Take();
  t.screen.ClearWindow();
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\r\x1b[K");
}

TEST(TerminalOutputTest, BellFollowsTheCellsWrittenBeforeIt) {
  Terminal t;
  t.Start();
  t.screen.Bell();
  t.screen.Write("a");
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\aa");
  // A message line, then the bell, then the next prompt.
  t.screen.WriteLine();
  t.screen.WriteLine("DEVICE con IS NOT ACCEPTABLE HERE");
  t.screen.Bell();
  t.screen.Write("P? ");
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\n\rDEVICE con IS NOT ACCEPTABLE HERE\a\n\rP? ");
}

TEST(TerminalOutputTest, CursorShapeFollowsTheModel) {
  struct Case {
    bool linuxConsole;
    CursorShape shape;
    const char* sent;
  };
  const Case cases[] = {
      // Insert mode's tall cursor.
      {false, {3, 7}, "\x1b[1 q"},
      {true, {3, 7}, "\x1b[?8c"},
      // The normal shape is what Start already sent.
      {false, {6, 7}, ""},
      // Hidden.
      {false, {0x26, 7}, "\x1b[?25l"},
      {true, {0x23, 7}, "\x1b[?8c\x1b[?25l"},
  };
  for (const Case& c : cases) {
    Terminal t(c.linuxConsole);
    t.Start();
    t.screen.SetCursorShape(c.shape);
    t.screen.Sync();
    EXPECT_EQ(t.Take(), c.sent) << int{c.shape.start};
  }
  Terminal linux(true);
  linux.screen.SetMode();
  linux.screen.Sync();
  EXPECT_EQ(linux.Take(), "\x1b[0;37;40m\x1b[2J\x1b[r\x1b[?2c\x1b[?25h");
}

TEST(TerminalOutputTest, FinishBehindText) {
  Terminal t;
  t.Start();
  t.screen.SetTextColor(14);
  t.screen.Write("bye");
  t.screen.Finish();
  EXPECT_EQ(t.Take(), std::string("\x1b[93mbye") + kRestore + "\r\n");
  t.screen.Finish();
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "");
}

TEST(TerminalOutputTest, FinishOnAnEmptyRow) {
  Terminal t;
  t.Start();
  t.screen.WriteLine("bye");
  t.screen.Finish();
  EXPECT_EQ(t.Take(), std::string("bye\n\r") + kRestore);
}

TEST(TerminalOutputTest, RepaintDrawsEverythingAgain) {
  Terminal t;
  t.Start();
  t.screen.Write("hi");
  t.screen.SetCursorShape({3, 7});
  t.screen.Sync();
  t.Take();
  t.output.Resized(80, 25);
  EXPECT_EQ(t.Take(), "\x1b[0;37;40m\x1b[2J\x1b[4;24r\x1b[4Hhi\x1b[1 q\x1b[?25h");
}

// Just enough of a terminal to replay what TerminalOutput sends: cursor
// moves, line feeds that scroll the region, erasing with the background,
// SGR (bright colours as bold, as the Linux console does), pending wrap.
class Emulator {
 public:
  // `eraseInColour`: erased cells take the current background; otherwise
  // they show the terminal's own colours, which no screen cell has.
  explicit Emulator(bool lineFeedReturns, bool eraseInColour = true)
      : lineFeedReturns_(lineFeedReturns), eraseInColour_(eraseInColour) {
    Clear();
  }

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = Escape(bytes, i + 1);
      } else if (b == '\r') {
        column_ = 0, wrap_ = false, ++i;
      } else if (b == '\n') {
        LineFeed(), ++i;
        if (lineFeedReturns_) column_ = 0;
      } else if (b == '\b') {
        if (column_ > 0) --column_;
        wrap_ = false, ++i;
      } else if (b == '\a') {
        ++bells, ++i;
      } else {
        ASSERT_GE(b, 0x20) << "control byte " << int{b};
        char32_t cp = 0;
        int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        cp = length == 1 ? b : b & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        i += length;
        Print(cp);
      }
    }
  }

  Cell At(int row, int column) const { return cells_[row][column]; }
  bool Plain(int row, int column) const { return plain_[row][column]; }
  int Row() const { return row_; }
  int Column() const { return column_; }
  int bells = 0;

 private:
  void Erase(int row, int column) {
    cells_[row][column] = Cell{' ', static_cast<std::uint8_t>(attr_)};
    plain_[row][column] = !eraseInColour_;
  }
  void Clear() {
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenColumns; ++c) Erase(r, c);
  }
  void LineFeed() {
    wrap_ = false;
    if (row_ == bottom_) {
      for (int r = top_; r < bottom_; ++r) cells_[r] = cells_[r + 1], plain_[r] = plain_[r + 1];
      for (int c = 0; c < kScreenColumns; ++c) Erase(bottom_, c);
    } else if (row_ < kScreenRows - 1) {
      ++row_;
    }
  }
  void Print(char32_t cp) {
    if (wrap_) {
      column_ = 0;
      LineFeed();
    }
    int ch = cp == 0xA0 ? 255 : cp < 0x80 ? static_cast<int>(cp) : UnicodeToCp437(cp);
    if (ch < 0) {
      for (int c = 1; c < 32 && ch < 0; ++c)
        if (Cp437ToUnicode(static_cast<std::uint8_t>(c)) == cp) ch = c;
    }
    if (cp == 0x2302) ch = 127;
    cells_[row_][column_] = Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr_)};
    plain_[row_][column_] = false;
    if (column_ == kScreenColumns - 1)
      wrap_ = true;
    else
      ++column_;
  }
  std::size_t Escape(std::string_view bytes, std::size_t i) {
    if (bytes[i] == '7') {
      savedRow_ = row_, savedColumn_ = column_, savedAttr_ = attr_;
      return i + 1;
    }
    if (bytes[i] == '8') {
      row_ = savedRow_, column_ = savedColumn_, attr_ = savedAttr_, wrap_ = false;
      return i + 1;
    }
    EXPECT_EQ(bytes[i], '[');
    ++i;
    bool question = bytes[i] == '?';
    if (question) ++i;
    std::vector<int> params;
    int value = -1;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(value);
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (bytes[i] - '0');
      }
      ++i;
    }
    params.push_back(value);
    if (bytes[i] == ' ') ++i;  // DECSCUSR: nothing to show here
    char final = bytes[i];
    auto param = [&](std::size_t k, int dflt) {
      return k < params.size() && params[k] >= 0 ? params[k] : dflt;
    };
    if (question || final == 'q') return i + 1;
    wrap_ = false;
    switch (final) {
      case 'H':
        row_ = param(0, 1) - 1, column_ = param(1, 1) - 1;
        break;
      case 'A': {
        int limit = row_ >= top_ ? top_ : 0;
        row_ = std::max(limit, row_ - param(0, 1));
        break;
      }
      case 'B': {
        int limit = row_ <= bottom_ ? bottom_ : kScreenRows - 1;
        row_ = std::min(limit, row_ + param(0, 1));
        break;
      }
      case 'C':
        column_ = std::min(kScreenColumns - 1, column_ + param(0, 1));
        break;
      case 'D':
        column_ = std::max(0, column_ - param(0, 1));
        break;
      case 'K':
        for (int c = column_; c < kScreenColumns; ++c) Erase(row_, c);
        break;
      case 'J':
        EXPECT_EQ(param(0, 0), 2);
        Clear();
        break;
      case 'r':
        top_ = param(0, 1) - 1, bottom_ = param(1, kScreenRows) - 1;
        row_ = column_ = 0;
        break;
      case 'm':
        for (std::size_t k = 0; k < params.size(); ++k) Sgr(param(k, 0));
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
    return i + 1;
  }
  void Sgr(int p) {
    auto dos = [](int ansi) { return AnsiColour(ansi); };  // the swap is its own inverse
    if (p == 0) attr_ = 0x07, bold_ = false;
    if (p == 22) bold_ = false, attr_ &= ~0x08;
    if (p >= 30 && p <= 37) attr_ = (attr_ & 0xF0) | dos(p - 30) | (bold_ ? 8 : 0);
    if (p >= 90 && p <= 97) bold_ = true, attr_ = (attr_ & 0xF0) | dos(p - 90) | 8;
    if (p >= 40 && p <= 47) attr_ = (attr_ & 0x8F) | (dos(p - 40) << 4);
    if (p == 5) attr_ |= 0x80;
    if (p == 25) attr_ &= 0x7F;
  }

  bool lineFeedReturns_;
  bool eraseInColour_;
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_;
  std::array<std::array<bool, kScreenColumns>, kScreenRows> plain_{};
  int row_ = 0, column_ = 0, attr_ = 0x07, top_ = 0, bottom_ = kScreenRows - 1;
  int savedRow_ = 0, savedColumn_ = 0, savedAttr_ = 0x07;
  bool wrap_ = false, bold_ = false;
};

// Blanks show only their background.
bool SameLook(const Cell& a, const Cell& b) {
  bool blankA = a.ch == ' ' || a.ch == 0, blankB = b.ch == ' ' || b.ch == 0;
  if (blankA && blankB) return (a.attr & 0x70) == (b.attr & 0x70);
  return a == b;
}

void ExpectTerminalShowsScreen(const Emulator& e, const Screen& s, int step) {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c)
      ASSERT_TRUE(!e.Plain(r, c) && SameLook(e.At(r, c), s.At(r, c)))
          << "step " << step << " row " << r << " column " << c << ": terminal "
          << int{e.At(r, c).ch} << "/" << int{e.At(r, c).attr} << ", screen " << int{s.At(r, c).ch}
          << "/" << int{s.At(r, c).attr};
  ASSERT_EQ(e.Row(), s.CursorRow()) << "step " << step;
  ASSERT_EQ(e.Column(), s.CursorColumn()) << "step " << step;
}

// Random writing, moving, colours, clears and scrolls; after each Sync the
// replayed terminal must show what the model holds, whether or not a line
// feed returns the carriage, whether or not erasing takes the background
// colour, and whether or not the terminal keeps up (a slow one takes the
// bytes only now and then, and is behind on scrolls meanwhile).
TEST(TerminalOutputTest, TerminalAlwaysShowsTheModel) {
  struct Case {
    bool lineFeedReturns;
    bool eraseInColour;
    bool slow;
  };
  for (const Case k : {Case{false, true, false}, Case{true, true, false}, Case{false, false, false},
                       Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "line feed returns " << k.lineFeedReturns << ", erase in colour "
                 << k.eraseInColour << ", slow " << k.slow);
    const bool lineFeedReturns = k.lineFeedReturns;
    std::mt19937 random(lineFeedReturns ? 7 : 11);
    Terminal t(false, k.eraseInColour);
    Emulator e(lineFeedReturns, k.eraseInColour);
    if (k.slow) t.output.SetReady([&random](bool wait) { return wait || random() % 4 == 0; });
    t.screen.SetMode();
    t.screen.SetTextColor(14);
    t.screen.WriteLine("banner");
    t.screen.Write(std::string(80, '\xCD'));
    t.screen.SetWindow(1, 4, 80, 24);
    bool fullScreen = false;
    // With a bare line feed (the column stays) and a back space.
    const char glyphs[] = "abc XYZ \xCD\xB3\x01\x1b\xFF\x00 \n\b";
    for (int step = 0; step < 3000; ++step) {
      switch (random() % 12) {
        case 0:
          t.screen.GotoXY(1 + random() % 80, 1 + random() % 25);
          break;
        case 1:
          t.screen.SetTextColor(random() % 16 + (random() % 8 == 0 ? 128 : 0));
          break;
        case 2:
          t.screen.SetTextBackground(random() % 4 == 0 ? random() % 8 : 0);
          break;
        case 3:
          if (random() % 20 == 0) t.screen.ClearWindow();
          break;
        case 11:
          // Now and then the whole screen, so rows outside the region change.
          if (random() % 8 == 0) {
            fullScreen = !fullScreen;
            if (fullScreen)
              t.screen.SetWindow(1, 1, 80, 25);
            else
              t.screen.SetWindow(1, 4, 80, 24);
          }
          break;
        case 4:
        case 5:
          t.screen.WriteLine(std::string(random() % 30, 'w'));
          break;
        default: {
          std::string text;
          for (int n = random() % 20; n > 0; --n)
            text.push_back(glyphs[random() % (sizeof glyphs - 1)]);
          t.screen.Write(text);
        }
      }
      if (random() % 3 == 0) {
        t.screen.Sync();
        e.Feed(t.Take());
        ExpectTerminalShowsScreen(e, t.screen, step);
        if (HasFatalFailure()) return;
      }
    }
  }
}

const std::string kNotice =
    std::string("\x1b[0m\x1b[r\x1b[2J") + TerminalOutput::kSizeNotice + "\x1b[?25l";

// While the terminal is too small the model goes on and nothing but the
// notice is sent; a large enough size gets the model drawn exactly, with
// the bell that rang meanwhile.
TEST(TerminalOutputTest, TooSmallShowsANoticeUntilTheScreenFitsAgain) {
  Terminal t;
  Emulator e(false);
  t.screen.SetMode();
  t.screen.SetTextColor(14);
  t.screen.WriteLine("banner");
  t.screen.SetWindow(1, 4, 80, 24);
  t.screen.SetTextColor(7);
  t.screen.WriteLine("before");
  t.screen.Sync();
  e.Feed(t.Take());
  ExpectTerminalShowsScreen(e, t.screen, 0);

  t.output.Resized(60, 20);
  EXPECT_TRUE(t.output.TooSmall());
  EXPECT_EQ(t.Take(), kNotice);
  for (int i = 0; i < 30; ++i) t.screen.WriteLine("line " + std::to_string(i));
  t.screen.SetTextBackground(1);
  t.screen.ClearWindow();
  t.screen.Write("P? ");
  t.screen.Bell();
  t.screen.Bell();
  t.screen.SetCursorShape({3, 7});
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "");
  // One dimension short is still too small.
  for (auto [columns, rows] : {std::pair{80, 24}, std::pair{79, 25}}) {
    t.output.Resized(columns, rows);
    EXPECT_EQ(t.Take(), kNotice) << columns << " x " << rows;
  }

  t.output.Resized(80, 25);
  EXPECT_FALSE(t.output.TooSmall());
  std::string repaint = t.Take();
  e.Feed(repaint);
  ExpectTerminalShowsScreen(e, t.screen, 1);
  EXPECT_EQ(e.bells, 1);
  EXPECT_NE(repaint.find("\x1b[1 q"), std::string::npos);
  // And on as usual.
  t.screen.Write("x");
  t.screen.Sync();
  e.Feed(t.Take());
  ExpectTerminalShowsScreen(e, t.screen, 2);
  // An unknown size counts as large enough.
  t.output.Resized(0, 0);
  EXPECT_FALSE(t.output.TooSmall());
}

// A terminal may report one change of size several times: the notice is
// shown once for each size, and again only after the terminal was used by
// another program. The cursor, hidden with it, comes back with the screen.
TEST(TerminalOutputTest, TheNoticeIsShownOncePerSize) {
  Terminal t;
  t.Start();
  t.screen.Write("P? ");
  t.screen.Sync();
  t.Take();
  t.output.Resized(60, 20);
  t.output.Resized(60, 20);
  EXPECT_EQ(t.Take(), kNotice);
  t.output.Resized(70, 20);
  t.output.Resized(60, 20);
  EXPECT_EQ(t.Take(), kNotice + kNotice);
  t.output.Repaint(60, 20);
  EXPECT_EQ(t.Take(), kNotice);
  t.output.Resized(80, 25);
  const std::string repaint = t.Take();
  EXPECT_NE(repaint.find("P? "), std::string::npos);
  EXPECT_EQ(repaint.substr(repaint.size() - 6), "\x1b[?25h");
  // Large enough, a repeated size still draws the screen again: whatever
  // the terminal did with it, the screen is whole afterwards.
  t.output.Resized(80, 25);
  EXPECT_NE(t.Take().find("\x1b[2J"), std::string::npos);
}

TEST(TerminalOutputTest, FinishWhileTooSmallLeavesTheRowsAsPlainLines) {
  Terminal t;
  t.Start();
  t.output.Resized(40, 10);
  t.Take();
  t.screen.SetTextColor(14);
  t.screen.WriteLine("FATAL \xCD");
  t.screen.Bell();
  t.screen.Write("ABORTED");
  t.screen.Finish();
  EXPECT_EQ(t.Take(), std::string("\x1b[0m\x1b[r\x1b[2J\r\n\r\n\r\nFATAL \u2550\r\nABORTED\a") +
                          kRestore + "\r\n");
}

// Both outputs watch the same screen.
class BothOutputs : public ScreenObserver {
 public:
  BothOutputs(ScreenObserver& a, ScreenObserver& b) : a_(a), b_(b) {}
  void ModeSet() override { a_.ModeSet(), b_.ModeSet(); }
  void WindowSet() override { a_.WindowSet(), b_.WindowSet(); }
  void WindowCleared() override { a_.WindowCleared(), b_.WindowCleared(); }
  void RowLeft(int row) override { a_.RowLeft(row), b_.RowLeft(row); }
  void BeforeScroll() override { a_.BeforeScroll(), b_.BeforeScroll(); }
  void Scrolled() override { a_.Scrolled(), b_.Scrolled(); }
  void Bell() override { a_.Bell(), b_.Bell(); }
  void Sync() override { a_.Sync(), b_.Sync(); }
  void Finish() override { a_.Finish(), b_.Finish(); }

 private:
  ScreenObserver& a_;
  ScreenObserver& b_;
};

TEST(TerminalOutputTest, ScrollingCostsLittleMoreThanTheTranscript) {
  Screen screen;
  std::string terminalBytes, transcriptBytes;
  int deliveries = 0;
  TerminalOutput terminal(screen, [&](std::string_view b) {
    terminalBytes += b;
    ++deliveries;
  });
  TranscriptOutput transcript(screen, [&](std::string_view b) { transcriptBytes += b; });
  BothOutputs both(terminal, transcript);
  screen.SetObserver(&both);
  screen.SetMode();
  screen.SetTextColor(14);
  screen.WriteLine("WORDlist JOINer, Ver 1.6");
  screen.WriteLine("by the makers");
  screen.Write(std::string(80, '\xCD'));
  screen.SetWindow(1, 4, 80, 24);
  for (int i = 0; i < 1000; ++i) {
    screen.WriteLine("word" + std::to_string(i));
    if (i % 100 == 0) screen.Sync();
  }
  screen.Write("done");
  screen.Finish();
  ASSERT_GT(transcriptBytes.size(), 8000u);
  EXPECT_LE(terminalBytes.size() * 4, transcriptBytes.size() * 5)
      << terminalBytes.size() << " terminal bytes, " << transcriptBytes.size()
      << " transcript bytes";
  EXPECT_EQ(deliveries, 11);  // one per Sync and one at the end
}

// A blank cell is sent only where the terminal shows something else there:
// a character, another background, or a blink.
TEST(TerminalOutputTest, ABlankIsSentOnlyWhereItLooksDifferent) {
  struct Case {
    const char* comment;
    int colour;
    int background;
    const char* sent;
  };
  const Case cases[] = {
      {"another text colour shows nothing on a blank", 14, 0, ""},
      {"a bright text colour neither", 15, 0, ""},
      {"another background shows", 7, 1, "\x1b[44m   \r"},
      {"a blink shows (as a bright background on some terminals)", 7 + 128, 0, "\x1b[5m   \r"},
  };
  for (const Case& c : cases) {
    Terminal t;
    t.Start();
    t.screen.SetTextColor(c.colour);
    t.screen.SetTextBackground(c.background);
    t.screen.Write("   ");
    t.screen.GotoXY(1, 1);
    t.screen.Sync();
    EXPECT_EQ(t.Take(), c.sent) << c.comment;
  }
}

// The line editor rewrites a shortened line with blanks behind it in the
// prompt's colour: only the cell that changed goes out.
TEST(TerminalOutputTest, ABackspaceOnAFreshPromptLineSendsAFewBytes) {
  Terminal t;
  t.Start();
  t.screen.SetTextColor(14);
  t.screen.Write("NAME OF DICTIONARY? abcdef");
  t.screen.Sync();
  t.Take();
  t.screen.GotoXY(1, 1);
  t.screen.Write(std::string(59, ' '));
  t.screen.GotoXY(1, 1);
  t.screen.Write("NAME OF DICTIONARY? abcde");
  t.screen.Sync();
  EXPECT_EQ(t.Take(), "\b \b");
}

// Without background-colour erase the terminal is cleared in its own
// colours: every cell is written in the screen's, and nothing is erased
// with CSI K.
TEST(TerminalOutputTest, WithoutBackgroundEraseEveryClearedCellIsWritten) {
  Terminal t(false, false);
  Emulator e(false, false);
  t.screen.SetMode();
  t.screen.WriteLine("banner");
  t.screen.SetWindow(1, 4, 80, 24);
  t.screen.Sync();
  std::string first = t.Take();
  e.Feed(first);
  ExpectTerminalShowsScreen(e, t.screen, 0);
  EXPECT_LE(first.size(), 2500u);
  t.screen.Write("hello world");
  t.screen.Sync();
  t.screen.ClearWindow();
  t.screen.Sync();
  const std::string cleared = t.Take();
  EXPECT_EQ(cleared.find("\x1b[K"), std::string::npos);
  e.Feed(cleared);
  ExpectTerminalShowsScreen(e, t.screen, 1);
  // A scroll brings in a row in the terminal's colours: written blank by blank.
  t.screen.GotoXY(1, 21);
  t.screen.Write("\r\nx");
  t.screen.Sync();
  const std::string scrolled = t.Take();
  e.Feed(scrolled);
  ExpectTerminalShowsScreen(e, t.screen, 2);
  EXPECT_GE(std::count(scrolled.begin(), scrolled.end(), ' '), 79);
}

// While the terminal cannot take more, the rows go on in the model only;
// once it can, it gets the screen as it stands, and rows that scrolled out
// of the window meanwhile are never sent.
TEST(TerminalOutputTest, ASlowTerminalGetsTheScreenNotTheHistory) {
  Terminal t;
  Emulator e(false);
  bool full = false;
  int waits = 0;
  t.output.SetReady([&](bool wait) {
    waits += wait;
    return wait || !full;
  });
  t.screen.SetMode();
  t.screen.WriteLine("banner");
  t.screen.SetWindow(1, 4, 80, 24);
  t.screen.Sync();
  e.Feed(t.Take());
  full = true;
  for (int i = 0; i < 1000; ++i) t.screen.WriteLine("ADDING word" + std::to_string(i));
  full = false;
  // The terminal takes more again: it is one scroll of the window behind
  // for every row it missed, the rest is drawn as it stands.
  for (int i = 1000; i < 1003; ++i) t.screen.WriteLine("ADDING word" + std::to_string(i));
  t.screen.Write("READY");
  t.screen.Sync();
  const std::string sent = t.Take();
  e.Feed(sent);
  ExpectTerminalShowsScreen(e, t.screen, 0);
  EXPECT_EQ(sent.find("word500"), std::string::npos);
  EXPECT_NE(sent.find("word999"), std::string::npos);
  EXPECT_LT(sent.size(), 800u);
  // Sync waited for the terminal to take the screen it waits on.
  EXPECT_EQ(waits, 2);
}

}  // namespace
}  // namespace wordkit
