#include "editor/delete_old_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor_run_fixture.h"

namespace wordkit::editor {
namespace {

using testing::Answers;
using testing::DictionaryText;
using testing::EditorRunFixture;

TEST(DeleteOldWordsTest, TypedAnswers) {
  struct Case {
    const char* comment;
    std::string entry;  // the answers to the entry questions
    std::string typed;  // one answer at the delete prompt, Enter added
    std::string shown;  // the transcript from that prompt on
  };
  const std::string prompt = "DELETE WORD (/end TO EXIT)? ";
  const std::string noEntry = Answers({"n"});
  // Entering at the keyboard, nothing typed: the over-long form changes.
  const std::string keyboardEntry = Answers({"", "", "/end"});
  const std::vector<Case> cases = {
      // Looked up in lower case.
      {"found", noEntry, "Cat", prompt + "Cat\nDELETED cat\n" + prompt + "/end\n"},
      {"not found", noEntry, "dog", prompt + "dog\n\aWORD dog NOT FOUND\n" + prompt + "/end\n"},
      {"empty answer", noEntry, "", "DELETE WORD (/end TO EXIT)?\n\a" + prompt + "/end\n"},
      {"bad character", noEntry, "c-t",
       prompt + "c-t\nUNACCEPTABLE CHARACTER - IN WORD c-t\n\a" + prompt + "/end\n"},
      // No "ENTER FROM KEYBOARD" answer since the start: the word in front,
      // one beep after.
      {"too long, file form", noEntry, "abcdefghijklmnopq",
       prompt + "abcdefghijklmnopq\nabcdefghijklmnopq MAXIMUM LENGTH IS 16 CHARACTERS\n\a" +
           prompt + "/end\n"},
      // After a yes to "ENTER FROM KEYBOARD": framed by two beeps.
      {"too long, keyboard form", keyboardEntry, "abcdefghijklmnopq",
       prompt + "abcdefghijklmnopq\n\aMAXIMUM LENGTH IS 16 CHARACTERS\n\a" + prompt + "/end\n"},
      {"/END", noEntry, "/END", prompt + "/END\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    run.WriteFile("english.dny", DictionaryText({"bee", "cat"}));
    EXPECT_EQ(run.RunProgram(Answers({"english.dny", ""}) + c.entry +
                             Answers({"y", c.typed, "/end", "n", "n"})),
              0);
    std::string shown;
    for (const std::string& line : run.Between("DELETE WORD", "\x01")) {
      if (line.find("CONFIRM") != std::string::npos || line.find("NO CHANGES") != std::string::npos)
        break;
      shown += line + "\n";
    }
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(DeleteOldWordsTest, EmptyDictionaryEndsTheDeletionAtOnce) {
  // Valid or not, the first answer gets the report; /end is not needed.
  for (const std::string typed : {"cat", "x9"}) {
    SCOPED_TRACE(typed);
    EditorRunFixture run;
    run.WriteFile("empty.dny", "");
    EXPECT_EQ(run.RunProgram(Answers({"empty.dny", "", "n", "y", typed, "n"})), 0);
    EXPECT_EQ(run.Between("DICTIONARY c:\\dicts\\empty.dny IS EMPTY", "Wait..."),
              (std::vector<std::string>{
                  "DICTIONARY c:\\dicts\\empty.dny IS EMPTY", "ENTER NEW WORDS (n,Y)? n",
                  "DELETE (SOME) OLD WORDS (N,y)? y", "DELETE WORD (/end TO EXIT)? " + typed,
                  "DICTIONARY c:\\dicts\\empty.dny IS EMPTY", "\aNO CHANGES WERE MADE",
                  "AGAIN (from beginning) (N,y)? n"}));
  }
}

TEST(DeleteOldWordsTest, WordTypedAtTheEntryPromptIsOfferedAgain) {
  EditorRunFixture run;
  run.WriteFile("english.dny", DictionaryText({"bee", "cat"}));
  // dog entered, then deleted by Up at the delete prompt; saving writes
  // the file unchanged in content.
  EXPECT_EQ(run.RunProgram(Answers(
                {"english.dny", "", "", "", "dog", "/end", "y", testing::kUp, "/end", "", ""})),
            0);
  EXPECT_EQ(run.Between("DELETE WORD", "CONFIRM"),
            (std::vector<std::string>{"DELETE WORD (/end TO EXIT)? dog", "DELETED dog",
                                      "DELETE WORD (/end TO EXIT)? /end"}));
  EXPECT_EQ(run.ReadFile("english.dny"), DictionaryText({"bee", "cat"}));
}

}  // namespace
}  // namespace wordkit::editor
