/*
 * Drives the line editor and its abort protocol with scripted key codes and checks the answer, the
 * screen rows, the bells, the cursor shape and the transcript. Codes are queued before a prompt
 * runs, since the editor reads until Enter or the abort key. Tests that must see the state at each
 * wait put their own Keyboard in place of the scripted one. Where a prompt ends the program, EndOf
 * runs it and the exit code is matched.
 */
#include "console/edreabln.h"

#include <gtest/gtest.h>

#include "terminal/transcript_output.h"
#include "tests/console_fixture.h"
#include "tests/end_of_program.h"
#include "tests/fixed_clock.h"
#include "tests/scripted_keyboard.h"

namespace wordkit {
namespace {

using namespace wordkit::testing;

struct LineEditorTest : ::testing::Test, ConsoleFixture {
  void SetUp() override {
    screen.SetMode();
    // Left set, so that a test sees the editor clear it.
    console.AbortRequested = true;
  }
  // Runs the line editor on a prompt with the given default and keys.
  TextLine Edit(const TextLine& prompt, const TextLine& defaultAnswer, const std::string& codes) {
    keys.Add(codes);
    return EDREABLN(console, prompt, defaultAnswer, 79);
  }
};

struct EditCase {
  const char* what;
  std::string keys;
  std::string defaultAnswer;
  std::string answer;
  int bells;
};

TEST_F(LineEditorTest, KeysOfTheTableEditTheLine) {
  // In the Left and Right case the cursor goes from behind c to behind a, X gives aXbc, Right
  // passes b, and Y gives aXbYc. In the second-Esc case the first Esc stores abc, the second
  // empties the recall text, and Up then beeps once. The literal is split after \xff because the
  // hex escape would take the a as another digit.
  const EditCase cases[] = {
      {"typing and Enter", "abc\r", "", "abc", 0},
      {"Enter alone gives an empty answer", "\r", "", "", 0},
      {"insert mode inserts at the cursor", "abc" + kHome + "X\r", "", "Xabc", 0},
      {"overwrite mode replaces at the cursor", "abc" + kIns + kHome + "X\r", "", "Xbc", 0},
      {"overwrite behind the text appends", "ab" + kIns + "c\r", "", "abc", 0},
      {"Ins twice is insert again", "abc" + kIns + kIns + kHome + "X\r", "", "Xabc", 0},
      {"Left and Right move within the text", "abc" + kLeft + kLeft + "X" + kRight + "Y\r", "",
       "aXbYc", 0},
      {"Right stops behind the text", "ab" + kRight + kRight + "c\r", "", "abc", 0},
      {"Left stops at the start", "ab" + kLeft + kLeft + kLeft + "X\r", "", "Xab", 0},
      {"End goes behind the text", "abc" + kHome + kEnd + "d\r", "", "abcd", 0},
      {"Backspace removes left of the cursor", "abc" + kLeft + kBackspace + "\r", "", "ac", 0},
      {"Backspace at the start changes nothing", "ab" + kHome + kBackspace + "\r", "", "ab", 0},
      {"Del removes at the cursor", "abc" + kHome + kDel + "\r", "", "bc", 0},
      {"Del behind the text changes nothing", "abc" + kDel + "\r", "", "abc", 0},
      {"Up brings back the default", kUp + "x\r", "old", "oldx", 0},
      {"Up with no default beeps", kUp + "\r", "", "", 1},
      {"Up replaces what was typed", "zz" + kUp + "\r", "old", "old", 0},
      {"Esc clears the line", "abc" + kEsc + "d\r", "", "d", 0},
      {"Esc makes typed text the recall text", "abc" + kEsc + kUp + "\r", "old", "abc", 0},
      {"a second Esc empties the recall text", "abc" + kEsc + kEsc + kUp + "\r", "old", "", 1},
      {"Esc before any edit leaves the recall text", kEsc + kUp + "\r", "old", "old", 0},
      {"Esc after a recall only clears the line", kUp + kEsc + kUp + "\r", "old", "old", 0},
      {"an extended key beeps", kF1 + "a\r", "", "a", 1},
      {"control codes and 255 beep",
       "\x01\x1a\x1c\t\xff"
       "a\r",
       "", "a", 5},
      {"127 and the code page's bytes up to 254 are printable", "\x7f\x82\xfe\r", "",
       "\x7f\x82\xfe", 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a fixture of its own, used in place of the inherited one, so that the bell
    // count starts at zero.
    ConsoleFixture f;
    f.screen.SetMode();
    f.keys.Add(c.keys);
    f.console.AbortRequested = true;
    EXPECT_EQ(EDREABLN(f.console, "? ", c.defaultAnswer, 79), c.answer);
    EXPECT_FALSE(f.console.AbortRequested);
    EXPECT_EQ(f.screen.Bells(), c.bells);
  }
}

TEST_F(LineEditorTest, ScreenShowsPromptAndAnswerAndTheLineEnds) {
  screen.Write("row keeps this text");
  screen.GotoXY(1, 1);
  // The prompt and ab fill columns 1 to 8, so the old text goes on from column 9, the s of
  // "keeps".
  EXPECT_EQ(Edit("NAME? ", "", "ab\r"), "ab");
  // Only the prompt and the text are written; the rest of the row stays.
  EXPECT_EQ(screen.RowText(0), "NAME? abs this text");
  EXPECT_EQ(screen.WhereY(), 2);
  EXPECT_EQ(screen.WhereX(), 1);
}

TEST_F(LineEditorTest, ShorteningEditsBlankTheRowUpToTheLastColumn) {
  screen.Write(std::string(80, '#'));
  screen.GotoXY(1, 1);
  Edit("? ", "", "abc" + kBackspace + "\r");
  // Four columns of text and 75 blanks reach column 79, the maxColumn; the # in column 80 is
  // outside the editor's range and stays.
  EXPECT_EQ(screen.RowText(0), "? ab" + std::string(75, ' ') + "#");
}

TEST_F(LineEditorTest, TheDefaultIsNotShownAndALongDefaultIsCutToTheRoom) {
  const TextLine prompt(70, 'p');
  keys.Add("\r");
  EDREABLN(console, prompt, "will not show", 79);
  EXPECT_EQ(screen.RowText(0), prompt);

  const TextLine longDefault(40, 'd');
  // The room is 79 - 70 = 9 characters, so 9 of the 40 come back. The Enter of the first prompt
  // moved the cursor down, hence row 1 below.
  EXPECT_EQ(Edit(prompt, longDefault, kUp + "\r"), std::string(9, 'd'));
  EXPECT_EQ(screen.RowText(1), prompt + std::string(9, 'd'));
}

TEST_F(LineEditorTest, AFullLineBeepsAlsoInOverwriteModeOnAnExistingCharacter) {
  // A prompt of 78 leaves room for one character, in column 79: the a takes it and the b beeps.
  const TextLine prompt(78, 'p');
  EXPECT_EQ(Edit(prompt, "", "ab\r"), "a");
  EXPECT_EQ(screen.Bells(), 1);
  // Overwriting a with b would not lengthen the text, yet it is refused too. The count of 2
  // includes the bell of the edit before.
  EXPECT_EQ(Edit(prompt, "", "a" + kIns + kHome + "b\r"), "a");
  EXPECT_EQ(screen.Bells(), 2);
  // Behind a full answer the cursor stands in column 80, and nothing wraps.
  keys.Add("x");
  keys.Add("\r");
  EDREABLN(console, prompt, "", 79);
  EXPECT_EQ(screen.RowText(2), prompt + "x");
  EXPECT_EQ(screen.RowText(3), "");
}

TEST_F(LineEditorTest, APromptOf79CharactersEndsTheProgram) {
  // 79 characters leave no column to type in; the test above shows that a prompt of 78 still
  // works.
  EXPECT_THAT(EndOf([&] { Edit(TextLine(79, 'p'), "", "\r"); }), Ended(0))
      << "the program did not end";
  EXPECT_EQ(screen.RowText(0), "Out of range error during EDREABLN, Prompt too long");
  EXPECT_EQ(screen.Bells(), 1);
}

TEST_F(LineEditorTest, AbortKeyReturnsAnEmptyAnswerAndKeepsTheRow) {
  console.AbortRequested = false;
  EXPECT_EQ(Edit("NAME? ", "", "abc" + kAbort), "");
  EXPECT_TRUE(console.AbortRequested);
  EXPECT_EQ(screen.RowText(0), "NAME? abc");
  EXPECT_EQ(screen.WhereY(), 1);
}

// Records the cursor shape each time the editor waits for a key.
class ShapeRecorder : public Keyboard {
 public:
  ShapeRecorder(Screen& screen, const std::string& codes) : screen_(screen), keys_(codes) {}
  bool KeyPressed() override { return keys_.KeyPressed(); }
  int ReadKey() override {
    // Recorded before the code is handed over, so entry i is the shape shown while code i was
    // awaited.
    shapes.push_back(screen_.GetCursorShape());
    return keys_.ReadKey();
  }
  void Flush() override {}
  std::vector<CursorShape> shapes;

 private:
  Screen& screen_;
  ScriptedKeyboard keys_;
};

struct EntryShapeCase {
  const char* comment;
  CursorShape entry;
  CursorShape overwrite;  // shown in overwrite mode and left on both ways out
};

TEST(LineEditorCursorTest, InsertAndOverwriteShowDifferentShapesAndTheEntryShapeComesBackVisible) {
  // 38 is 6 with bit 32 set, which hides the cursor; the editor gives the shape back with that bit
  // cleared, so 6 is expected.
  const EntryShapeCase cases[] = {
      {"an underline comes back as it was", {6, 7}, {6, 7}},
      {"a hidden cursor comes back visible", {32 + 6, 7}, {6, 7}},
  };
  for (const EntryShapeCase& c : cases) {
    for (const std::string& last : {std::string("\r"), kAbort}) {
      Screen screen;
      screen.SetMode();
      screen.SetCursorShape(c.entry);
      FixedClock clock;
      // Ins arrives as two codes, a 0 and a scan code. The waits are therefore for a, 0, scan
      // code, b, 0, scan code and the way out: index 3 is the wait for b, in overwrite mode, and
      // the last entry is back in insert mode.
      ShapeRecorder keys(screen, "a" + kIns + "b" + kIns + last);
      Console console(screen, keys, clock);
      EDREABLN(console, "? ", "", 79);
      ASSERT_GE(keys.shapes.size(), 5u) << c.comment;
      EXPECT_EQ(keys.shapes[0], (CursorShape{3, 7})) << c.comment;  // insert mode at the start
      EXPECT_EQ(keys.shapes[3], c.overwrite) << c.comment;          // after Ins: overwrite
      EXPECT_EQ(keys.shapes.back(), (CursorShape{3, 7})) << c.comment;
      EXPECT_EQ(screen.GetCursorShape(), c.overwrite) << c.comment;
    }
  }
}

// Records what a transcript of the screen has sent each time the editor
// waits for a key.
class TranscriptRecorder : public Keyboard {
 public:
  TranscriptRecorder(const std::string& sent, const std::string& codes)
      : sent_(sent), keys_(codes) {}
  bool KeyPressed() override { return keys_.KeyPressed(); }
  int ReadKey() override {
    seen.push_back(sent_);
    return keys_.ReadKey();
  }
  void Flush() override {}
  std::vector<std::string> seen;

 private:
  const std::string& sent_;
  ScriptedKeyboard keys_;
};

// The prompt is in the transcript while the first key is awaited; the
// editor's redraws behind it (Backspace, Del, Esc, a recall, typing in the
// middle) send nothing more, and the row reads once, as it was left.
TEST(LineEditorTranscriptTest, ThePromptGoesOutBeforeTheKeysAndTheRowReadsOnce) {
  const std::string cases[] = {
      "abc\r",
      "abc" + kBackspace + kBackspace + "x\r",
      "abc" + kHome + "X" + kLeft + kIns + "Y\r",
      "abc" + kHome + kDel + kEnd + "d\r",
      "zz" + kUp + "\r",
      "abc" + kEsc + "d\r",
      "abc" + kAbort,
  };
  for (const std::string& keys : cases) {
    SCOPED_TRACE(keys);
    Screen screen;
    std::string sent;
    TranscriptOutput transcript(screen, [&sent](std::string_view bytes) { sent += bytes; });
    screen.SetObserver(&transcript);
    screen.SetMode();
    FixedClock clock;
    TranscriptRecorder keyboard(sent, keys);
    Console console(screen, keyboard, clock);
    EDREABLN(console, "NAME? ", "old", 79);
    // The abort case leaves its row without a line end, so the transcript is compared only after
    // the screen is finished.
    screen.Finish();
    // One entry for each code read, scan codes of extended keys included. The blank that ends the
    // prompt has not gone out by then; it comes with the text, as in "NAME? abc" for the first
    // case.
    EXPECT_EQ(keyboard.seen, std::vector<std::string>(keys.size(), "NAME?"));
    EXPECT_EQ(sent, screen.RowText(0) + "\n");
  }
}

struct AbortTest : ::testing::Test, ConsoleFixture {
  void SetUp() override {
    screen.SetMode();
    clock.time = LocalTime{1996, 3, 17, 0, 9, 5, 3, 50};
  }
};

TEST_F(AbortTest, TabConfirmsWithTheClosingLine) {
  keys.Add("abc" + kAbort + kTab);
  // A start at 09:05:01.25 and the clock's 09:05:03.50 give the 00:00:02.25 of the closing line.
  console.StartTime = 9 * 3600 + 5 * 60 + 1.25;
  EXPECT_THAT(EndOf([&] { AskAgainOnAbort(console, "NAME? ", ""); }), Ended(0))
      << "the program did not end";
  EXPECT_TRUE(console.AbortRequested);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "NAME? abc",
                        "You requested program abort",
                        "Press TAB to confirm, any other key to cancel",
                        " DATE: Sun-17-March-1996 09:05:03   ELAPSED: 00:00:02.25",
                    }));
  EXPECT_EQ(screen.WhereY(), 5);  // the closing line ends after an abort
}

TEST_F(AbortTest, AnyOtherKeyCancelsAndTheSamePromptComesBackBelow) {
  // x cancels; an extended key cancels too, and its scan code is consumed.
  keys.Add("abc" + kAbort + "x" + kAbort + kUp + "ok\r");
  // The scan code of Up must go with its 0: left in the keyboard, it would reach the next prompt
  // as a key of its own and spoil the "ok".
  EXPECT_EQ(AskAgainOnAbort(console, "NAME? ", "def"), "ok");
  EXPECT_FALSE(console.AbortRequested);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "NAME? abc",
                        "You requested program abort",
                        "Press TAB to confirm, any other key to cancel",
                        "NAME?",
                        "You requested program abort",
                        "Press TAB to confirm, any other key to cancel",
                        "NAME? ok",
                    }));
}

TEST_F(AbortTest, KeysTypedAheadOfTheAbortQuestionAreDiscarded) {
  // A TAB typed right behind the abort key would confirm; the flush drops
  // it, and the x typed at the question cancels.
  struct TypeAheadKeyboard : ScriptedKeyboard {
    // The TAB is added as the abort key is handed out, so it is already waiting when the question
    // comes. Without the flush it would be read there and end the program.
    int ReadKey() override {
      int key = ScriptedKeyboard::ReadKey();
      if (key == 3) TypeAhead("\t");
      return key;
    }
  } typeAhead;
  typeAhead.Add(kAbort + "x" + "ok\r");
  Console typeAheadConsole(screen, typeAhead, clock);
  EXPECT_EQ(AskAgainOnAbort(typeAheadConsole, "NAME? ", ""), "ok");
}

TEST(LineEditorLoneZeroTest, AZeroWithNoScanCodeWaitingIsIgnored) {
  // Gives a 0 and then reports no key waiting before the next one.
  struct LoneZeroKeyboard : Keyboard {
    // Reporting no key waiting is what marks the 0 as lone: an editor that read on for a scan code
    // would take the Enter for it.
    bool KeyPressed() override { return false; }
    int ReadKey() override { return codes[at++]; }
    void Flush() override {}
    // The Enter has to stay last: it ends the edit at the third read, and there is no fourth code.
    int codes[3] = {'a', 0, '\r'};
    int at = 0;
  } keys;
  Screen screen;
  screen.SetMode();
  FixedClock clock;
  Console console(screen, keys, clock);
  EXPECT_EQ(EDREABLN(console, "? ", "", 79), "a");
  EXPECT_EQ(screen.Bells(), 0);
}

TEST_F(AbortTest, TheEndOfKeyboardInputEndsTheProgramWithCode1) {
  console.StartTime = 9 * 3600 + 5 * 60 + 3.5;
  // No Enter follows, so the third read finds the input at its end. The cursor stands behind ab,
  // not in column 1, so Console::ReadKey ends that row before its message; a start time equal to
  // the clock gives the elapsed zero.
  keys.Add("ab");
  EXPECT_THAT(EndOf([&] { AskAgainOnAbort(console, "NAME? ", ""); }), Ended(1))
      << "the program did not end";
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "NAME? ab",
                        "END OF KEYBOARD INPUT",
                        " DATE: Sun-17-March-1996 09:05:03   ELAPSED: 00:00:00.00",
                    }));
}

}  // namespace
}  // namespace wordkit
