#include "editor/enter_new_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/editor_run_fixture.h"

namespace wordkit::editor {
namespace {

namespace fs = std::filesystem;
using testing::Answers;
using testing::DictionaryText;
using testing::EditorRunFixture;
using testing::FourLetterWords;

// What the transcript shows from the first entry prompt up to the delete
// question, as one text.
std::string EntryPart(const EditorRunFixture& run, const std::string& from) {
  std::string text;
  for (const std::string& line : run.Between(from, "DELETE (SOME)")) text += line + "\n";
  return text;
}

// Loads english.dny (bee, cat) without checks, takes the entry of new words
// and gives the answers of `entry`: {""} for the keyboard, {"n", NAME} for a
// word file.
std::string StartEntry(std::initializer_list<std::string_view> entry) {
  return Answers({"english.dny", "", ""}) + Answers(entry);
}
// Declines the deletion, the save and another cycle.
const std::string kFinish = Answers({"", "n", "n"});

TEST(EnterNewWordsTest, TypedCandidates) {
  struct Case {
    const char* comment;
    std::string typed;  // one answer, Enter added
    std::string shown;  // the transcript from that prompt on
  };
  const std::string prompt = "ENTER WORD (/end TO EXIT)? ";
  const std::vector<Case> cases = {
      // Capitals are entered in lower case.
      {"Apple", "Apple", prompt + "Apple\nENTERED apple\n" + prompt + "/end\n"},
      // An empty answer: a beep and the prompt again.
      {"empty", "", "ENTER WORD (/end TO EXIT)?\n\a" + prompt + "/end\n"},
      // Too long: a beep on each side of the message.
      {"17 letters", "abcdefghijklmnopq",
       prompt + "abcdefghijklmnopq\n\aMAXIMUM LENGTH IS 16 CHARACTERS\n\a" + prompt + "/end\n"},
      // Exactly 16 letters is a word.
      {"16 letters", "abcdefghijklmnop",
       prompt + "abcdefghijklmnop\nENTERED abcdefghijklmnop\n" + prompt + "/end\n"},
      // A trailing blank is the character reported.
      {"trailing blank", "dog ",
       prompt + "dog\nUNACCEPTABLE CHARACTER   IN WORD dog\n\a" + prompt + "/end\n"},
      {"digit", "d0g",
       prompt + "d0g\nUNACCEPTABLE CHARACTER 0 IN WORD d0g\n\a" + prompt + "/end\n"},
      // A word already there, in any case.
      {"existing", "CAT", prompt + "CAT\n\aWORD cat ALREADY EXISTS\n" + prompt + "/end\n"},
      // /END in capitals ends the entry at once.
      {"/END", "/END", prompt + "/END\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    run.WriteFile("english.dny", DictionaryText({"bee", "cat"}));
    EXPECT_EQ(run.RunProgram(StartEntry({"", c.typed, "/end"}) + kFinish), 0);
    EXPECT_EQ(EntryPart(run, "ENTER WORD"), c.shown);
  }
}

TEST(EnterNewWordsTest, RefusedWordComesBackOnUpAndEndNeverDoes) {
  EditorRunFixture run;
  run.WriteFile("english.dny", DictionaryText({"bee", "cat"}));
  // "dogs1" is refused; Up brings it back, Backspace mends it. After /end,
  // Up at the delete prompt still brings "dogs1", not "/end".
  EXPECT_EQ(run.RunProgram(StartEntry({"", "dogs1", testing::kUp + testing::kBackspace, "/end", "y",
                                       testing::kUp, "/end", "n", "n"})),
            0);
  const std::string enter = "ENTER WORD (/end TO EXIT)? ";
  EXPECT_EQ(EntryPart(run, "ENTER WORD"),
            enter + "dogs1\nUNACCEPTABLE CHARACTER 1 IN WORD dogs1\n\a" + enter + "dogs\n" +
                "ENTERED dogs\n" + enter + "/end\n");
  EXPECT_EQ(run.Between("DELETE WORD", "CONFIRM"),
            (std::vector<std::string>{"DELETE WORD (/end TO EXIT)? dogs", "DELETED dogs",
                                      "DELETE WORD (/end TO EXIT)? /end"}));
}

TEST(EnterNewWordsTest, WordFileLines) {
  const std::string kLongLineShown = std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n" +
                                     std::string(80, 'x') + "\n" + std::string(15, 'x') +
                                     " MAXIMUM LENGTH IS 16 CHARACTERS\nENTERED dog\n";
  struct Case {
    const char* comment;
    std::string file;   // the word file's bytes
    std::string shown;  // the transcript of the entry
  };
  const std::vector<Case> cases = {
      // A word twice: entered once, then reported, without a beep.
      {"twice", "dog\r\nDog\r\n", "ENTERED dog\nWORD dog ALREADY EXISTS\n"},
      // /end is an ordinary line here, refused for its slash.
      {"/end line", "/end\r\nemu\r\n", "UNACCEPTABLE CHARACTER / IN WORD /end\nENTERED emu\n"},
      {"trailing blank", "dog \r\n", "UNACCEPTABLE CHARACTER   IN WORD dog\n"},
      // Too long: the line is shown in front of the message.
      {"17 letters", "abcdefghijklmnopq\r\n",
       "abcdefghijklmnopq MAXIMUM LENGTH IS 16 CHARACTERS\n"},
      // Empty lines are skipped without a word.
      {"empty lines", "\r\n\r\ndog\r\n", "ENTERED dog\n"},
      // Reading stops at a Ctrl-Z.
      {"Ctrl-Z",
       "dog\r\n\x1a"
       "emu\r\n",
       "ENTERED dog\n"},
      // A last line without its line end is still read.
      {"no last line end", "emu\r\ndog", "ENTERED emu\nENTERED dog\n"},
      // A line of more than 255 characters is cut to 255, the rest skipped;
      // the echo wraps at the end of the row.
      {"300 characters", std::string(300, 'x') + "\r\ndog\r\n", kLongLineShown},
      {"300 characters, LF", std::string(300, 'x') + "\ndog\n", kLongLineShown},
      // LF line ends, as in a Unix word list, end lines as CR LF does.
      {"LF", "dog\nEmu\nfox\n", "ENTERED dog\nENTERED emu\nENTERED fox\n"},
      {"empty LF lines", "\n\ndog\n\n", "ENTERED dog\n"},
      {"CR LF, LF and CR mixed", "dog\r\nemu\nfox\rgnu",
       "ENTERED dog\nENTERED emu\nENTERED fox\nENTERED gnu\n"},
      {"Ctrl-Z after LF lines",
       "dog\n\x1a"
       "emu\n",
       "ENTERED dog\n"},
      {"bad LF line", "dog\nd0g\nemu\n",
       "ENTERED dog\nUNACCEPTABLE CHARACTER 0 IN WORD d0g\nENTERED emu\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    run.WriteFile("english.dny", DictionaryText({"bee", "cat"}));
    run.WriteFile("words.txt", c.file);
    EXPECT_EQ(run.RunProgram(StartEntry({"n", "words.txt"}) + kFinish), 0);
    std::string shown = EntryPart(run, "NEW WORDS FROM");
    const std::string prompt = "NEW WORDS FROM WHICH FILE? words.txt\n";
    ASSERT_TRUE(shown.starts_with(prompt)) << shown;
    EXPECT_EQ(shown.substr(prompt.size()), c.shown);
    EXPECT_EQ(run.screen.Bells(), 0);
  }
}

TEST(EnterNewWordsTest, DictionaryItselfIsNoWordFile) {
  struct Case {
    const char* comment;
    std::string typed;     // at "NEW WORDS FROM WHICH FILE"
    std::string reported;  // the name in the report
    void (*prepare)(const fs::path& directory);
  };
  const std::vector<Case> cases = {
      {"other case", "ENGLISH.DNY", "c:\\dicts\\english.dny", nullptr},
      {"relative path", "..\\dicts\\.\\english.dny", "c:\\dicts\\english.dny", nullptr},
      {"hard link", "hard.dny", "c:\\dicts\\hard.dny",
       [](const fs::path& d) { fs::create_hard_link(d / "english.dny", d / "hard.dny"); }},
      {"symbolic link", "soft.dny", "c:\\dicts\\soft.dny",
       [](const fs::path& d) { fs::create_symlink("english.dny", d / "soft.dny"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    run.WriteFile("english.dny", DictionaryText({"bee", "cat"}));
    if (c.prepare) c.prepare(run.HostPath(""));
    // After the report the question comes again; y takes the keyboard.
    EXPECT_EQ(run.RunProgram(StartEntry({"n", c.typed, "y", "/end"}) + kFinish), 0);
    EXPECT_EQ(run.Between("NEW WORDS FROM", "ENTER WORD"),
              (std::vector<std::string>{"NEW WORDS FROM WHICH FILE? " + c.typed,
                                        "\aDUPLICATE FILE NAME " + c.reported,
                                        "ENTER FROM KEYBOARD (n,Y)? y"}));
  }
}

TEST(EnterNewWordsTest, FullTableEndsTheEntry) {
  struct Case {
    const char* comment;
    int loaded;
    std::string mode;  // keys after the two entry questions' prefix
    std::string shown;
  };
  // The beep follows the report. The words refused belong inside the
  // table, so that one let in shows as its message, not as a write past
  // the table's end.
  const std::string full = "DICTIONARY c:\\dicts\\big.dny IS FULL\n\aDELETE (SOME)";
  const std::vector<Case> cases = {
      // One more word fits; the next line, even a bad one, ends the entry and
      // the rest of the file is not read.
      {"word file", MaxWords - 1, Answers({"n", "words.txt"}), "ENTERED a\n" + full},
      // At the keyboard the first answer does it; no /end is needed.
      {"keyboard", MaxWords, Answers({"", "aaaab"}), "ENTER WORD (/end TO EXIT)? aaaab\n" + full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    run.WriteFile("big.dny", DictionaryText(FourLetterWords(c.loaded)));
    run.WriteFile("words.txt", "a\r\n9\r\naaaab\r\n");
    EXPECT_EQ(run.RunProgram(Answers({"big.dny", "", ""}) + c.mode + kFinish), 0);
    const std::string& text = run.output;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_EQ(text.find("UNACCEPTABLE"), std::string::npos) << text;
    EXPECT_EQ(text.find("ENTERED aaaab"), std::string::npos) << text;
  }
}

TEST(EnterNewWordsTest, ManyWordsFromAFileAreSavedInOrder) {
  // A word file with CR LF line ends and one with LF line ends.
  for (const std::string lineEnd : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineEnd.size());
    EditorRunFixture run;
    run.WriteFile("english.dny", DictionaryText({"kkkk"}));
    // The words of the file in reverse order, with capitals.
    std::vector<std::string> words = FourLetterWords(700);
    std::string file;
    for (auto it = words.rbegin(); it != words.rend(); ++it) file += *it + lineEnd;
    file[0] = 'Z';
    run.WriteFile("words.txt", file);
    EXPECT_EQ(run.RunProgram(StartEntry({"n", "words.txt"}) + Answers({"", "", ""})), 0);
    std::vector<std::string> expected = words;
    expected.back()[0] = 'z';
    expected.push_back("kkkk");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run.ReadFile("english.dny"), DictionaryText(expected));
    EXPECT_EQ(run.ReadFile("english.bck"), DictionaryText({"kkkk"}));
  }
}

}  // namespace
}  // namespace wordkit::editor
