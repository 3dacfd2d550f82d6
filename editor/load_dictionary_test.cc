#include "editor/load_dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "terminal/transcript_output.h"
#include "tests/end_of_program.h"
#include "tests/program_fixture.h"
#include "tests/row_log.h"

namespace wordkit::editor {
namespace {

using testing::DictionaryText;
using testing::Ended;
using testing::EndOf;
using testing::FourLetterWords;
using testing::ProgramFixture;
using testing::RowLog;
using testing::WithLineFeeds;

const std::string kName = "c:\\dicts\\words.dny";

std::string Progress(int thousands) {
  std::string text;
  for (int i = 1; i <= thousands; ++i) text += std::to_string(i) + " ";
  return text;
}

struct LoadDictionaryTest : ::testing::Test, ProgramFixture {
  LoadDictionaryTest() : editor(console, memory, files) {
    editor.table = ReserveWordTable(console, memory);
    screen.ClearWindow();
    Name(editor, kName);
  }

  // The dictionary's name, bound as the name prompt binds it.
  void Name(EditorState& state, const TextLine& name) {
    state.dictionary.name = name;
    const FileResult<HostFile> bound = files.Bind(name);
    ASSERT_TRUE(bound) << name;
    state.dictionary.host = *bound;
  }

  // Runs `step` with the console's text going to `text` instead of the
  // screen, so that every byte of the messages is seen, trailing blanks
  // included. Gives the exit code when the step ends the program.
  std::optional<int> Capture(void (*step)(EditorState&), std::string& text) {
    WriteTo(text);
    const std::optional<ProgramEnd> end = EndOf([&] { step(editor); });
    console.useStandardStreams = false;
    return end ? std::optional<int>(end->exitCode) : std::nullopt;
  }

  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    for (std::int32_t i = 1; i <= editor.table.WordCount(); ++i)
      words.emplace_back(editor.table.WordAt(i).Text());
    return words;
  }

  EditorState editor;
};

TEST_F(LoadDictionaryTest, CheckingLoad) {
  const std::string wait = "WAIT... LOADING AND CHECKING DICTIONARY " + kName + "\n";
  struct Case {
    std::string file;
    std::string output;  // after the WAIT line
    int count;
    bool truncated;
    int bells;
  } cases[] = {
      // Progress figures per thousand words, on one line.
      {DictionaryText(FourLetterWords(2500)), Progress(2), 2500, false, 0},
      {DictionaryText(FourLetterWords(999)), "", 999, false, 0},
      // Exactly a thousand: the first figure, with its blank.
      {DictionaryText(FourLetterWords(1000)), Progress(1), 1000, false, 0},
      {DictionaryText(FourLetterWords(16383)), Progress(16), 16383, false, 0},
      // One word too many: the warning continues the progress line.
      {DictionaryText(FourLetterWords(16384)), Progress(16) + "WARNING: DICTIONARY TRUNCATED\n",
       16383, true, 1},
      // LF line ends, as in a Unix word list, read like CR LF.
      {WithLineFeeds(DictionaryText(FourLetterWords(2500))), Progress(2), 2500, false, 0},
      {WithLineFeeds(DictionaryText(FourLetterWords(16384))),
       Progress(16) + "WARNING: DICTIONARY TRUNCATED\n", 16383, true, 1},
      // An empty file holds no word.
      {"", "", 0, false, 0},
      // A trailing blank is the bad character, and part of the word shown.
      {"apple \r\n", "UNACCEPTABLE CHARACTER   IN WORD apple   \n", 0, false, 1},
      {"ant\r\nApple\r\n", "UNACCEPTABLE CHARACTER A IN WORD Apple  \n", 0, false, 1},
      // The letters are tested before the order.
      {"cat\r\nb1\r\n", "UNACCEPTABLE CHARACTER 1 IN WORD b1  \n", 0, false, 1},
      {"apple\r\napple\r\n", "WORD apple APPEARS TWICE  \n", 0, false, 1},
      // An empty first line equals the empty word before it.
      {"\r\napple\r\n", "WORD  APPEARS TWICE  \n", 0, false, 1},
      {"cat\r\nbee\r\n", "NOT IN ALPHABETICAL ORDER  \nWORD cat IS SUCCEEDED BY bee  \n", 0, false,
       1},
      // An empty line after the first is out of order.
      {"apple\r\n\r\nbee\r\n", "NOT IN ALPHABETICAL ORDER  \nWORD apple IS SUCCEEDED BY   \n", 0,
       false, 1},
      // A 20-letter line is cut with a warning and loading goes on.
      {"abcdefghijklmnopqrst\r\nzebra\r\n",
       "WARNING: WORD abcdefghijklmnopqrst IS TRUNCATED TO abcdefghijklmnop  \n", 2, true, 1},
      // Only the first 16 characters are checked ...
      {"abcdefghijklmnop1\r\n",
       "WARNING: WORD abcdefghijklmnop1 IS TRUNCATED TO abcdefghijklmnop  \n", 1, true, 1},
      // ... so two long lines that agree in them are a duplicate.
      {"abcdefghijklmnopq\r\nabcdefghijklmnopz\r\n",
       "WARNING: WORD abcdefghijklmnopq IS TRUNCATED TO abcdefghijklmnop  \n"
       "WARNING: WORD abcdefghijklmnopz IS TRUNCATED TO abcdefghijklmnop  \n"
       "WORD abcdefghijklmnop APPEARS TWICE  \n",
       0, true, 3},
      // A Ctrl-Z ends the file; what follows it is never read.
      {"ant\r\nbee\r\n\x1a", "", 2, false, 0},
      {"ant\r\nbee\r\n\x1a"
       "Zebra\r\n",
       "", 2, false, 0},
      // A last line without its line end is a line.
      {"ant\r\nbee", "", 2, false, 0},
      // CR LF, LF and CR mixed in one file, and no line end at the end.
      {"ant\r\nbee\ncat\rdog\nemu", "", 5, false, 0},
      // LF lines are checked like any others: an empty line, a wrong order.
      {"ant\n\nbee\n", "NOT IN ALPHABETICAL ORDER  \nWORD ant IS SUCCEEDED BY   \n", 0, false, 1},
      {"ant\r\ncat\nbee\r\n", "NOT IN ALPHABETICAL ORDER  \nWORD cat IS SUCCEEDED BY bee  \n", 0,
       false, 1},
      {"ab\nabcdefghijklmnopqrst\nzebra\n",
       "WARNING: WORD abcdefghijklmnopqrst IS TRUNCATED TO abcdefghijklmnop  \n", 3, true, 1},
      // A fault after the first thousand continues the progress line.
      {DictionaryText(FourLetterWords(1200)) + "Zz\r\n",
       Progress(1) + "UNACCEPTABLE CHARACTER Z IN WORD Zz  \n", 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file.substr(0, 40)));
    WriteFile("words.dny", c.file);
    const int bellsBefore = screen.Bells();
    std::string text;
    EXPECT_EQ(Capture(LoadAndCheck, text), std::nullopt);
    EXPECT_EQ(text, wait + c.output);
    EXPECT_EQ(editor.table.WordCount(), c.count);
    EXPECT_EQ(editor.DictionaryTruncated, c.truncated);
    EXPECT_EQ(screen.Bells() - bellsBefore, c.bells);
  }
}

TEST_F(LoadDictionaryTest, CheckingLoadKeepsTheWordsInOrder) {
  WriteFile("words.dny", "car\r\ncard\r\ncare\r\nabcdefghijklmnopqrst\r\n");
  // The long line is out of order once cut.
  std::string text;
  Capture(LoadAndCheck, text);
  EXPECT_EQ(editor.table.WordCount(), 0);

  WriteFile("words.dny", "a\r\ncar\r\ncard\r\ncare\r\ncartographically\r\n");
  text.clear();
  Capture(LoadAndCheck, text);
  EXPECT_THAT(Words(), ::testing::ElementsAre("a", "car", "card", "care", "cartographically"));
  EXPECT_FALSE(editor.DictionaryTruncated);
}

// Most lines are taken by one look at their first bytes, the others by the
// rules; which way a line goes must not show. Words of every length with
// CR LF, LF and CR line ends, so that lines of each kind meet the ends of
// the reader's buffer at many places, and a last line without its end.
TEST_F(LoadDictionaryTest, EveryLineEndAndLengthLoadsAlikeInBothModes) {
  std::vector<std::string> words;
  std::string file;
  const char* const ends[] = {"\r\n", "\r\n", "\n", "\r\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    std::string word = std::to_string(100000 + i);
    for (char& c : word) c = static_cast<char>('a' + (c - '0'));
    word.resize(1 + i % MaxWordLength, 'z');
    words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  for (std::size_t i = 0; i < words.size(); ++i)
    file += words[i] + (i + 1 < words.size() ? ends[i % 5] : "");
  WriteFile("words.dny", file);
  for (void (*load)(EditorState&) : {LoadAndCheck, LoadPlain}) {
    std::string text;
    Capture(load, text);
    EXPECT_EQ(Words(), words);
    EXPECT_FALSE(editor.DictionaryTruncated);
  }
}

TEST_F(LoadDictionaryTest, PlainLoad) {
  const std::string wait = "WAIT... LOADING DICTIONARY " + kName + "\n";
  struct Case {
    std::string file;
    std::string output;              // after the WAIT line
    std::vector<std::string> words;  // the first ones and the last one
    int count;
    bool truncated;
    int bells;
  } cases[] = {
      // No progress figures.
      {DictionaryText(FourLetterWords(2500)), "", {"aaaa", "aaab", "adsd"}, 2500, false, 0},
      {DictionaryText(FourLetterWords(16383)), "", {"aaaa", "aaab", "aygc"}, 16383, false, 0},
      {DictionaryText(FourLetterWords(16384)),
       "WARNING: DICTIONARY TRUNCATED\n",
       {"aaaa", "aaab", "aygc"},
       16383,
       true,
       1},
      {"", "", {}, 0, false, 0},
      // Nothing is tested: every line is stored as it stands, cut to 16.
      {"Cat\r\n\r\nbee \r\nabcdefghijklmnopqrst\r\napple\r\napple\r\n",
       "",
       {"Cat", "", "apple"},
       6,
       false,
       0},
      // LF line ends, as in a Unix word list, read like CR LF.
      {WithLineFeeds(DictionaryText(FourLetterWords(2500))),
       "",
       {"aaaa", "aaab", "adsd"},
       2500,
       false,
       0},
      {WithLineFeeds(DictionaryText(FourLetterWords(16384))),
       "WARNING: DICTIONARY TRUNCATED\n",
       {"aaaa", "aaab", "aygc"},
       16383,
       true,
       1},
      {"Cat\n\nbee\r\nabcdefghijklmnopqrst\rapple", "", {"Cat", "", "apple"}, 5, false, 0},
      {"ant\r\nbee\r\n\x1a"
       "cat\r\n",
       "",
       {"ant", "bee"},
       2,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file.substr(0, 40)));
    WriteFile("words.dny", c.file);
    const int bellsBefore = screen.Bells();
    std::string text;
    EXPECT_EQ(Capture(LoadPlain, text), std::nullopt);
    EXPECT_EQ(text, wait + c.output);
    EXPECT_EQ(editor.table.WordCount(), c.count);
    EXPECT_EQ(editor.DictionaryTruncated, c.truncated);
    EXPECT_EQ(screen.Bells() - bellsBefore, c.bells);
    std::vector<std::string> words = Words();
    if (words.size() > 2) words.erase(words.begin() + 2, words.end() - 1);
    EXPECT_EQ(words, c.words);
  }
  // The long line was cut to its first 16 characters without notice, and
  // the rest of it skipped up to its line end, whichever that is.
  WriteFile("words.dny", "abcdefghijklmnopqrst\r\nzebra\n");
  std::string text;
  Capture(LoadPlain, text);
  EXPECT_THAT(Words(), ::testing::ElementsAre("abcdefghijklmnop", "zebra"));
  WriteFile("words.dny", "abcdefghijklmnopqrst\nzebra\n");
  Capture(LoadPlain, text);
  EXPECT_THAT(Words(), ::testing::ElementsAre("abcdefghijklmnop", "zebra"));
}

TEST_F(LoadDictionaryTest, QuestionAndCountLine) {
  struct Case {
    std::string file;
    std::string keys;
    std::vector<std::string> rows;
  } cases[] = {
      {DictionaryText(FourLetterWords(2500)),
       "y\r",
       {"CHECK DICTIONARY (N,y)? y", "WAIT... LOADING AND CHECKING DICTIONARY " + kName, "1 2",
        "NO FATAL ERRORS IN DICTIONARY, LOADED 2500 WORDS", ""}},
      // Exactly a thousand: the progress line is ended as after more.
      {DictionaryText(FourLetterWords(1000)),
       "y\r",
       {"CHECK DICTIONARY (N,y)? y", "WAIT... LOADING AND CHECKING DICTIONARY " + kName, "1",
        "NO FATAL ERRORS IN DICTIONARY, LOADED 1000 WORDS", ""}},
      // Below a thousand there is no progress line to end.
      {DictionaryText(FourLetterWords(999)),
       "Y\r",
       {"CHECK DICTIONARY (N,y)? Y", "WAIT... LOADING AND CHECKING DICTIONARY " + kName,
        "NO FATAL ERRORS IN DICTIONARY, LOADED 999 WORDS", ""}},
      // The truncation warning ended the progress line already.
      {DictionaryText(FourLetterWords(16384)),
       "y\r",
       {"CHECK DICTIONARY (N,y)? y", "WAIT... LOADING AND CHECKING DICTIONARY " + kName,
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 WARNING: DICTIONARY TRUNCATED", "",
        "NO FATAL ERRORS IN DICTIONARY, LOADED 16383 WORDS", ""}},
      // A Unix word list loads whole, with checks and without.
      {WithLineFeeds(DictionaryText(FourLetterWords(500))),
       "y\r",
       {"CHECK DICTIONARY (N,y)? y", "WAIT... LOADING AND CHECKING DICTIONARY " + kName,
        "NO FATAL ERRORS IN DICTIONARY, LOADED 500 WORDS", ""}},
      {WithLineFeeds(DictionaryText(FourLetterWords(500))),
       "n\r",
       {"CHECK DICTIONARY (N,y)? n", "WAIT... LOADING DICTIONARY " + kName, "LOADED 500 WORDS",
        ""}},
      // The default is N.
      {DictionaryText(FourLetterWords(999)),
       "\r",
       {"CHECK DICTIONARY (N,y)?", "WAIT... LOADING DICTIONARY " + kName, "LOADED 999 WORDS", ""}},
      // One word keeps the plural.
      {"zebra\r\n",
       "n\r",
       {"CHECK DICTIONARY (N,y)? n", "WAIT... LOADING DICTIONARY " + kName, "LOADED 1 WORDS", ""}},
      // Without checks an empty dictionary is no fault.
      {"",
       "\r",
       {"CHECK DICTIONARY (N,y)?", "WAIT... LOADING DICTIONARY " + kName,
        "DICTIONARY " + kName + " IS EMPTY", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.back());
    WriteFile("words.dny", c.file);
    keys.Add(c.keys);
    RowLog log(screen);
    LoadDictionary(editor);
    EXPECT_EQ(log.All(), c.rows);
    EXPECT_TRUE(editor.table.Reserved());
  }
}

TEST_F(LoadDictionaryTest, APlainLoadRingsBeforeTheTruncationWarningAndACheckingLoadAfterIt) {
  WriteFile("words.dny", DictionaryText(FourLetterWords(16384)));
  const struct {
    void (*load)(EditorState&);
    std::string transcript;  // bells as "\a" where they rang
  } cases[] = {
      {LoadPlain, "WAIT... LOADING DICTIONARY " + kName + "\n\aWARNING: DICTIONARY TRUNCATED\n"},
      {LoadAndCheck, "WAIT... LOADING AND CHECKING DICTIONARY " + kName + "\n" + Progress(16) +
                         "WARNING: DICTIONARY TRUNCATED\n\a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.transcript.substr(0, 26));
    std::string written;
    TranscriptOutput transcript(screen, [&written](std::string_view text) { written += text; });
    screen.SetObserver(&transcript);
    c.load(editor);
    transcript.Finish();
    screen.SetObserver(nullptr);
    EXPECT_EQ(written, c.transcript);
    EXPECT_TRUE(editor.DictionaryTruncated);
  }
}

TEST_F(LoadDictionaryTest, FatalFaultsEndTheProgramAfterReleasingTheTable) {
  struct Case {
    std::string file;
    std::vector<std::string> faultRows;
    int bells;
  } cases[] = {
      {"cat\r\nbee\r\n", {"NOT IN ALPHABETICAL ORDER", "WORD cat IS SUCCEEDED BY bee"}, 1},
      // An empty file is treated like a fault, without a bell.
      {"", {}, 0},
      // A fault after a thousand words stands on the progress line.
      {DictionaryText(FourLetterWords(1000)) + "Zebra\r\n",
       {"1 UNACCEPTABLE CHARACTER Z IN WORD Zebra"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 20));
    EditorState fresh(console, memory, files);
    fresh.table = ReserveWordTable(console, memory);
    screen.ClearWindow();
    Name(fresh, kName);
    WriteFile("words.dny", c.file);
    keys.Add("y\r");
    RowLog log(screen);
    const int bellsBefore = screen.Bells();
    EXPECT_THAT(EndOf([&] { LoadDictionary(fresh); }), Ended(0, ""));
    std::vector<std::string> expected = {"CHECK DICTIONARY (N,y)? y",
                                         "WAIT... LOADING AND CHECKING DICTIONARY " + kName};
    expected.insert(expected.end(), c.faultRows.begin(), c.faultRows.end());
    // No closing date line follows the release.
    expected.insert(expected.end(), {"FATAL ERRORS IN DICTIONARY " + kName, "OR IT IS EMPTY",
                                     "Wait... releasing dynamic memory", ""});
    EXPECT_EQ(log.All(), expected);
    EXPECT_EQ(screen.Bells() - bellsBefore, c.bells);
    EXPECT_EQ(fresh.table.WordCount(), 0);
    EXPECT_FALSE(fresh.table.Reserved());
  }
}

TEST_F(LoadDictionaryTest, TheNullDeviceLoadsAsEmpty) {
  Name(editor, "NUL");
  std::string text;
  EXPECT_EQ(Capture(LoadPlain, text), std::nullopt);
  EXPECT_EQ(text, "WAIT... LOADING DICTIONARY NUL\n");
  EXPECT_EQ(editor.table.WordCount(), 0);
}

TEST_F(LoadDictionaryTest, UnreadableFileIsARunTimeError) {
  // The name prompt found the file a moment ago; now it is gone.
  Name(editor, "c:\\dicts\\gone.dny");
  for (auto step : {LoadAndCheck, LoadPlain}) {
    EXPECT_THAT(EndOf([&] { step(editor); }),
                Ended(ENOENT, ::testing::AllOf(::testing::HasSubstr(std::to_string(ENOENT)),
                                               ::testing::EndsWith("c:\\dicts\\gone.dny"))))
        << "a missing file ends the program";
  }
}

TEST_F(LoadDictionaryTest, HugeLineAndBinaryDataLoadWithoutHarm) {
  // One line of 200 MB without a line end.
  {
    std::ofstream out(WriteFile("words.dny", ""), std::ios::binary);
    const std::string block(1 << 20, 'q');
    for (int i = 0; i < 200; ++i) out << block;
  }
  std::string text;
  EXPECT_EQ(Capture(LoadPlain, text), std::nullopt);
  EXPECT_THAT(Words(), ::testing::ElementsAre(std::string(16, 'q')));
  text.clear();
  EXPECT_EQ(Capture(LoadAndCheck, text), std::nullopt);
  EXPECT_EQ(text, "WAIT... LOADING AND CHECKING DICTIONARY " + kName + "\nWARNING: WORD " +
                      std::string(255, 'q') + " IS TRUNCATED TO " + std::string(16, 'q') + "  \n");
  EXPECT_THAT(Words(), ::testing::ElementsAre(std::string(16, 'q')));
  EXPECT_TRUE(editor.DictionaryTruncated);

  // Every byte value but Ctrl-Z, in a fixed pseudo-random order.
  std::string binary;
  std::uint32_t state = 12345;
  while (binary.size() < (1 << 20)) {
    state = state * 1103515245 + 12345;
    char c = static_cast<char>(state >> 24);
    if (c != 26) binary.push_back(c);
  }
  WriteFile("words.dny", binary);
  text.clear();
  EXPECT_EQ(Capture(LoadPlain, text), std::nullopt);
  EXPECT_GT(editor.table.WordCount(), 1000);
  for (const std::string& word : Words()) EXPECT_LE(word.size(), MaxWordLength);
  text.clear();
  EXPECT_EQ(Capture(LoadAndCheck, text), std::nullopt);
  EXPECT_EQ(editor.table.WordCount(), 0);
  EXPECT_THAT(text, ::testing::HasSubstr("\nUNACCEPTABLE CHARACTER "));
}

}  // namespace
}  // namespace wordkit::editor
