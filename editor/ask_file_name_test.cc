#include "editor/ask_file_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/file_names.h"
#include "drive/dos_files.h"
#include "editor/ask_dictionary_name.h"
#include "tests/drive_support.h"
#include "tests/editor_run_fixture.h"
#include "tests/program_fixture.h"
#include "tests/row_log.h"

namespace wordkit::editor {
namespace {

namespace fs = std::filesystem;
using testing::kUp;
using testing::ProgramFixture;
using testing::RowLog;
using testing::SetModificationTime;

constexpr const char* kMaskPrompt = "Enter a directory mask, e.g. *.* (Enter 0 to exit directory)";

// The fixture base is built before the members, so console, memory and files exist when the
// editor's constructor takes them.
struct AskFileNameTest : ::testing::Test, ProgramFixture {
  AskFileNameTest() : editor(console, memory, files) {}

  // Clears the write bits of owner, group and others and leaves the read bits, so the file can be
  // read but not written.
  void MakeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // The standard filesystem library cannot create a FIFO, so the shell does. The quotes keep a
  // path with blanks in one piece. A failed ASSERT leaves only this helper; the calling test runs
  // on.
  void MakeFifo(const std::string& name) {
    const std::string command = "mkfifo '" + (root / "dicts" / name).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // What the dictionary's question gave, and the rows it wrote.
  struct Asked {
    FileAnswer answer;
    std::vector<std::string> rows;
  };

  // Asks the dictionary's question with `typed` as the keys.
  Asked Ask(const std::string& typed) {
    keys.Add(typed);
    // The log is set up before the question so that it covers the first prompt row.
    RowLog log(screen);
    Asked asked{AskFileName(editor, "NAME OF DICTIONARY", FilePromptTag::kDictionary), {}};
    asked.rows = log.All();
    // An empty last row is where the cursor was left after a line end, not something the question
    // wrote.
    if (!asked.rows.empty() && asked.rows.back().empty()) asked.rows.pop_back();
    return asked;
  }

  EditorState editor;
};

// Uses the default access, read and write, which is why the read-only file counts as not existing
// although it could be read.
TEST_F(AskFileNameTest, ReadFileTimeNeedsAFileThatCanBeWritten) {
  WriteFile("words.dny", "a\r\n");
  const FileTime time{1700000000, 123456789};  // 2023-11-14
  SetModificationTime(root / "dicts" / "words.dny", time);
  WriteFile("locked.dny", "a\r\n");
  MakeReadOnly(root / "dicts" / "locked.dny");
  fs::create_directory(root / "dicts" / "sub.dny");
  MakeFifo("pipe.dny");
  struct Case {
    std::string name;
    bool exists;
    std::uint32_t stamp;
  } cases[] = {
      {"words.dny", true, PackFileTime(time)},
      {"WORDS.DNY", true, PackFileTime(time)},
      {"locked.dny", false, 0},
      {"missing.dny", false, 0},
      {"sub.dny", false, 0},
      // A FIFO is not opened, so nothing waits for a writer.
      {"pipe.dny", false, 0},
      {"nul", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileTest test = ReadFileTime(files, c.name);
    EXPECT_EQ(test.exists, c.exists);
    EXPECT_EQ(test.stamp, c.stamp);
  }
  // Guards the table above: if the packed time were 0, the stamp of words.dny could not be told
  // from that of a file that cannot be read.
  EXPECT_NE(PackFileTime(time), 0u);
}

// The relative case resolves step by step from c:\dicts: ".." gives c:\, DICTS leads back, "."
// stays, and SUB\DEEP.DNY gives c:\dicts\sub\deep.dny.
TEST_F(AskFileNameTest, AcceptedNamesBecomeFullLowerCasePaths) {
  WriteFile("words.dny", "a\r\n");
  WriteFile("Mixed.DNY", "a\r\n");
  WriteFile("english-words.dny", "a\r\n");
  WriteFile("sub/deep.dny", "a\r\n");
  struct Case {
    std::string typed;
    std::string name;
  } cases[] = {
      {"WORDS.DNY", "c:\\dicts\\words.dny"},
      {"mixed.dny", "c:\\dicts\\mixed.dny"},
      // The short alias of a long host name.
      {"ENGLIS~1.DNY", "c:\\dicts\\englis~1.dny"},
      {"..\\DICTS\\.\\SUB\\DEEP.DNY", "c:\\dicts\\sub\\deep.dny"},
      {"C:\\DICTS\\WORDS.DNY", "c:\\dicts\\words.dny"},
      // The null device stays as typed.
      {"NuL", "NuL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const int bellsBefore = screen.Bells();
    const Asked asked = Ask(c.typed + "\r");
    EXPECT_TRUE(asked.answer.NameAccepted);
    EXPECT_EQ(asked.answer.file.name, c.name);
    EXPECT_EQ(asked.rows, std::vector<std::string>{"NAME OF DICTIONARY? " + c.typed});
    // What is remembered is the text as typed, not the full path: WORDS.DNY stays WORDS.DNY while
    // the answer's name is c:\dicts\words.dny.
    EXPECT_EQ(editor.LastDictionaryAnswer, c.typed);
    EXPECT_EQ(editor.LastWordFileAnswer, "");
    EXPECT_EQ(screen.Bells(), bellsBefore);
  }
}

TEST_F(AskFileNameTest, UnusableNamesAndDevicesAreAskedAgain) {
  WriteFile("words.dny", "a\r\n");
  struct Case {
    std::string typed;
    std::string report;
  } cases[] = {
      {"", "NO FILENAME"},
      {"a+b.dny", "CHARACTER + NOT ALLOWED IN FILENAME a+b.dny"},
      {"con", "DEVICE con IS NOT ACCEPTABLE HERE"},
      {"prn", "DEVICE prn IS NOT ACCEPTABLE HERE"},
      {"LPT1", "DEVICE LPT1 IS NOT ACCEPTABLE HERE"},
      {"com2", "DEVICE com2 IS NOT ACCEPTABLE HERE"},
      {"Aux", "DEVICE Aux IS NOT ACCEPTABLE HERE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    editor.LastDictionaryAnswer = "old.dny";
    const int bellsBefore = screen.Bells();
    const Asked asked = Ask(c.typed + "\rwords.dny\r");
    const std::string first =
        c.typed.empty() ? "NAME OF DICTIONARY?" : "NAME OF DICTIONARY? " + c.typed;
    EXPECT_EQ(asked.rows,
              (std::vector<std::string>{first, c.report, "NAME OF DICTIONARY? words.dny"}));
    EXPECT_EQ(screen.Bells() - bellsBefore, 1);
    EXPECT_TRUE(asked.answer.NameAccepted);
    EXPECT_EQ(asked.answer.file.name, "c:\\dicts\\words.dny");
  }
}

TEST_F(AskFileNameTest, ARefusedAnswerIsOfferedAgain) {
  // The file exists under the refused name, so the refusal comes from the plus sign and not from a
  // missing file.
  WriteFile("a+b.dny", "");
  // The name left by the edit: Home goes to the "a", Right moves onto the "+", Del removes it, and
  // a+b.dny becomes ab.dny.
  WriteFile("ab.dny", "a\r\n");
  // The refused text comes back with the recall key, is refused again, and
  // is then corrected by deleting the plus sign.
  const Asked asked =
      Ask("a+b.dny\r" + kUp + "\r" + kUp + testing::kHome + testing::kRight + testing::kDel + "\r");
  EXPECT_EQ(asked.rows,
            (std::vector<std::string>{
                "NAME OF DICTIONARY? a+b.dny", "CHARACTER + NOT ALLOWED IN FILENAME a+b.dny",
                "NAME OF DICTIONARY? a+b.dny", "CHARACTER + NOT ALLOWED IN FILENAME a+b.dny",
                "NAME OF DICTIONARY? ab.dny"}));
  EXPECT_EQ(asked.answer.file.name, "c:\\dicts\\ab.dny");
  EXPECT_EQ(editor.LastDictionaryAnswer, "ab.dny");
}

// Unlike an unusable name, a file that cannot be opened ends the call after the directory offer,
// with NameAccepted false; asking again is up to the caller.
TEST_F(AskFileNameTest, FilesThatCannotBeOpenedAreReportedWithTheDirectoryOffer) {
  WriteFile("locked.dny", "a\r\n");
  MakeReadOnly(root / "dicts" / "locked.dny");
  fs::create_directory(root / "dicts" / "sub.dny");
  MakeFifo("pipe.dny");
  for (std::string typed : {"missing.dny", "LOCKED.DNY", "sub.dny", "pipe.dny"}) {
    SCOPED_TRACE(typed);
    // The report and the answer both carry the full lower-case path even though no file was
    // opened: LOCKED.DNY gives c:\dicts\locked.dny.
    const std::string full = "c:\\dicts\\" + LowerCase(typed);
    const int bellsBefore = screen.Bells();
    // Enter takes the default N of the directory question.
    const Asked asked = Ask(typed + "\r\r");
    EXPECT_FALSE(asked.answer.NameAccepted);
    EXPECT_EQ(asked.answer.file.name, full);
    EXPECT_EQ(asked.answer.stamp, 0u);
    EXPECT_EQ(asked.rows, (std::vector<std::string>{"NAME OF DICTIONARY? " + typed,
                                                    "FILE " + full + " NOT FOUND or IS PROTECTED",
                                                    "DIRECTORY (N,y)?"}));
    EXPECT_EQ(screen.Bells() - bellsBefore, 1);
    // The typed name is remembered although it was not accepted.
    EXPECT_EQ(editor.LastDictionaryAnswer, typed);
  }
}

TEST_F(AskFileNameTest, SymbolicLinksAreFollowedAsFarAsTheHostFollowsThem) {
  const fs::path target = WriteFile("real/english.dny", "cat\r\n");
  // `name`, then `links` - 1 more absolute links in hops/, the last one
  // leading to `to`.
  const auto chain = [this](const std::string& name, int links, const std::string& to) {
    fs::create_directories(root / "dicts" / "hops");
    std::string next = to;
    for (int i = links - 1; i >= 1; --i) {
      const fs::path hop = root / "dicts" / "hops" / (name + std::to_string(i));
      fs::create_symlink(next, hop);
      next = hop.string();
    }
    fs::create_symlink(next, root / "dicts" / name);
  };
  const struct {
    const char* comment;
    std::string name;
    int links;
    std::string to;
    bool accepted;
  } cases[] = {
      {"as many links as the host follows", "chain40.dny", 40, target.string(), true},
      {"one link more than the host follows", "chain41.dny", 41, target.string(), false},
      {"a target that names a file as a directory", "slash.dny", 1, target.string() + "/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    chain(c.name, c.links, c.to);
    const std::string full = "c:\\dicts\\" + c.name;
    // A refused name is asked no further: the second Enter takes the N of
    // the directory question, which an accepted name leaves unread.
    const Asked asked = Ask(c.name + "\r\r");
    EXPECT_EQ(keys.KeyPressed(), c.accepted);
    while (keys.KeyPressed()) keys.ReadKey();
    EXPECT_EQ(asked.answer.NameAccepted, c.accepted);
    EXPECT_EQ(asked.answer.file.name, full);
    if (c.accepted) {
      EXPECT_EQ(asked.rows, std::vector<std::string>{"NAME OF DICTIONARY? " + c.name});
      EXPECT_EQ(HostPath(asked.answer.file.host), fs::canonical(target).string());
    } else {
      EXPECT_EQ(asked.rows, (std::vector<std::string>{"NAME OF DICTIONARY? " + c.name,
                                                      "FILE " + full + " NOT FOUND or IS PROTECTED",
                                                      "DIRECTORY (N,y)?"}));
    }
  }
}

// The keys answer in turn the name, the directory offer (y), a mask recalled with Up, and 0 to
// leave the listing.
TEST_F(AskFileNameTest, TheDirectoryListingStartsFromTheDefaultOffered) {
  WriteFile("words.dny", "a\r\n");
  // The first time nothing was offered: the mask prompt recalls nothing and
  // an empty mask lists the current directory.
  Asked asked = Ask("missing.dny\ry\r" + kUp + "\r0\r");
  EXPECT_FALSE(asked.answer.NameAccepted);
  // A reference to the member, not a copy: after asked is assigned again below, rows shows the
  // second dialogue.
  const std::vector<std::string>& rows = asked.rows;
  // Stops the test here on a wrong count, since the lines below index into the vector. Rows 0 to 2
  // are the name question, the report and the directory offer.
  ASSERT_EQ(rows.size(), 10u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[3], kMaskPrompt);
  EXPECT_EQ(rows[4], "?");
  EXPECT_EQ(rows[5], "Directory using mask C:\\DICTS\\*.*");
  EXPECT_EQ(rows[6], ".d             ..d            WORDS.DNY");
  // The two directories are the "." and ".." entries; words.dny is the one file.
  EXPECT_THAT(rows[7], ::testing::StartsWith("   1 files, 2 directories, "));

  // The next time the prompt offers the last answer, and the listing
  // recalls it.
  ASSERT_TRUE(Ask("words.dny\r").answer.NameAccepted);
  asked = Ask("nothere.dny\ry\r" + kUp + "\r0\r");
  EXPECT_FALSE(asked.answer.NameAccepted);
  ASSERT_EQ(rows.size(), 10u) << ::testing::PrintToString(rows);
  // The lister recalls words.dny, the answer remembered before this question, not the nothere.dny
  // just typed: the editor's remembered answer is replaced only after AskFile returns.
  EXPECT_EQ(rows[4], "? words.dny");
  EXPECT_EQ(rows[5], "Directory using mask C:\\DICTS\\WORDS.DNY");
  EXPECT_EQ(rows[6], "WORDS.DNY");
  EXPECT_EQ(editor.LastDictionaryAnswer, "nothere.dny");
}

// Runs the whole program, because the colours are those the editor sets up. The answers are the
// missing name, y for the listing, 0 to leave it and n to the question whether to start again.
TEST(AskFileNameRunTest, TheListerMarksItsPromptInTheEditorsAlertColours) {
  testing::EditorRunFixture run;
  EXPECT_EQ(run.RunProgram(testing::Answers({"missing.dny", "y", "0", "n"})), 0);
  // "Enter 0 " black on brown, the rest of the row yellow on black.
  EXPECT_EQ(run.AttributeOf("Enter 0 "), 0x60);
  // The high hex digit of an attribute is the background and the low one the text: 0x60 is colour
  // 0 on 6, 0x0E is colour 14 on 0.
  EXPECT_EQ(run.AttributeOf("to exit directory)"), 0x0E);
}

// What one of the editor's prompts does with a name that names a device.
enum class Takes {
  kRefused,   // "DEVICE {typed} IS NOT ACCEPTABLE HERE", and the prompt again
  kNotFound,  // "FILE {shown} NOT FOUND or IS PROTECTED", and the directory offer
  kAccepted,  // the name accepted, as a file that reads as empty
};

// The transcript of a whole run from the row `from` on, or everything when
// no row is `from`.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& from) {
  const auto at = std::find(lines.begin(), lines.end(), from);
  return at == lines.end() ? lines : std::vector<std::string>(at, lines.end());
}

TEST(AskFileNameRunTest, ADeviceIsRefusedByItsNameAloneAndElseTestedAsTheFileItWouldBe) {
  struct Case {
    const char* typed;
    const char* shown;  // as the messages name it
    Takes dictionary;   // which the save must be able to replace
    Takes wordFile;     // which is only read
  };
  const Case cases[] = {
      // A device's bare name, in any case, is refused at once; only NUL is
      // taken, as the null device.
      {"con", "con", Takes::kRefused, Takes::kRefused},
      {"Prn", "Prn", Takes::kRefused, Takes::kRefused},
      {"lpt1", "lpt1", Takes::kRefused, Takes::kRefused},
      {"nul", "nul", Takes::kAccepted, Takes::kAccepted},
      // The console cannot be read, nor replaced, whatever its extension or
      // directory.
      {"CON.DNY", "c:\\dicts\\con.dny", Takes::kNotFound, Takes::kNotFound},
      {"c:\\dicts\\con", "c:\\dicts\\con", Takes::kNotFound, Takes::kNotFound},
      // The printer, the ports and the clock read as empty but take no
      // data: a word file, never a dictionary.
      {"prn.dny", "c:\\dicts\\prn.dny", Takes::kNotFound, Takes::kAccepted},
      {"C:\\CLOCK$", "c:\\clock$", Takes::kNotFound, Takes::kAccepted},
      {"Com4.txt", "c:\\dicts\\com4.txt", Takes::kNotFound, Takes::kAccepted},
      {"..\\dicts\\aux.x", "c:\\dicts\\aux.x", Takes::kNotFound, Takes::kAccepted},
      // NUL with any extension or directory is the null device everywhere.
      {"nul.dny", "c:\\dicts\\nul.dny", Takes::kAccepted, Takes::kAccepted},
      {"c:\\NUL", "c:\\nul", Takes::kAccepted, Takes::kAccepted},
      // A device needs a directory that exists, on a drive that exists.
      {"A:NUL", "a:\\nul", Takes::kNotFound, Takes::kNotFound},
      {"nodir\\lpt2.dny", "c:\\dicts\\nodir\\lpt2.dny", Takes::kNotFound, Takes::kNotFound},
  };
  // Each prompt: the answers that lead to it, and what follows an accepted
  // name there, up to the question the keys run out at.
  const struct Prompt {
    const char* prompt;
    std::string before;
    Takes Case::*takes;
  } prompts[] = {
      {"NAME OF DICTIONARY", "", &Case::dictionary},
      // words.dny loaded without checks, then new words from a file.
      {"NEW WORDS FROM WHICH FILE", testing::Answers({"words.dny", "", "", "n"}), &Case::wordFile},
  };
  const std::vector<std::string> end = {"END OF KEYBOARD INPUT", testing::kClosingLine, ""};
  for (const Case& c : cases) {
    for (const Prompt& p : prompts) {
      SCOPED_TRACE(std::string(p.prompt) + " <- " + c.typed);
      testing::EditorRunFixture run;
      run.WriteFile("words.dny", "apple\r\n");
      const std::string shown = c.shown;
      std::vector<std::string> expected = {std::string(p.prompt) + "? " + c.typed};
      switch (c.*p.takes) {
        case Takes::kRefused:
          expected.push_back("DEVICE " + std::string(c.typed) + " IS NOT ACCEPTABLE HERE");
          expected.push_back("\a" + std::string(p.prompt) + "?");
          break;
        case Takes::kNotFound:
          expected.push_back("\aFILE " + shown + " NOT FOUND or IS PROTECTED");
          expected.push_back("DIRECTORY (N,y)?");
          break;
        case Takes::kAccepted:
          if (p.takes == &Case::wordFile) {
            // No word was read: the deletion is offered next.
            expected.push_back("DELETE (SOME) OLD WORDS (N,y)?");
          } else {
            if (shown.find(".dny") == std::string::npos)
              expected.push_back("\aWARNING: NOT A .DNY FILE");
            expected.push_back("CHECK DICTIONARY (N,y)?");
          }
          break;
      }
      expected.insert(expected.end(), end.begin(), end.end());
      EXPECT_EQ(run.RunProgram(p.before + testing::Answers({c.typed})), 1);
      const std::vector<std::string> lines = run.Lines();
      EXPECT_EQ(From(lines, expected.front()), expected);
      // Nothing was made on the disk.
      EXPECT_EQ(run.Entries(), std::vector<std::string>{"words.dny"});
    }
  }
}

// Only new.txt is on disk, so recalling the dictionary's answer by mistake would end in a file
// that is not found.
TEST_F(AskFileNameTest, TheTagSelectsTheRememberedAnswer) {
  WriteFile("new.txt", "a\r\n");
  editor.LastDictionaryAnswer = "words.dny";
  editor.LastWordFileAnswer = "new.txt";
  keys.Add(kUp + "\r");
  const FileAnswer answer =
      AskFileName(editor, "NEW WORDS FROM WHICH FILE", FilePromptTag::kWordFile);
  EXPECT_TRUE(answer.NameAccepted);
  EXPECT_EQ(answer.file.name, "c:\\dicts\\new.txt");
  EXPECT_EQ(screen.RowText(0), "NEW WORDS FROM WHICH FILE? new.txt");
  EXPECT_EQ(editor.LastDictionaryAnswer, "words.dny");
  // An empty answer keeps the remembered one.
  keys.Add("\rnew.txt\r");
  AskFileName(editor, "NEW WORDS FROM WHICH FILE", FilePromptTag::kWordFile);
  EXPECT_EQ(editor.LastWordFileAnswer, "new.txt");
}

// Covers the checks that AskDictionaryName adds to the prompt: a warning that still accepts the
// name, and reserved extensions that refuse it. The report quotes the name from the extension
// found to its end, hence ".bak\english.dny".
TEST_F(AskFileNameTest, DictionaryNames) {
  WriteFile("words.dny", "a\r\n");
  WriteFile("english.txt", "a\r\n");
  WriteFile("words.bak", "a\r\n");
  WriteFile("a.bck/w.exe", "a\r\n");
  WriteFile("a.exe/w.bck", "a\r\n");
  WriteFile("x.dny.com", "a\r\n");
  // The directory has to exist first, as an ofstream creates none.
  fs::create_directories(root / "old.bak");
  std::ofstream(root / "old.bak" / "english.dny") << "a\r\n";
  struct Case {
    std::string typed;
    std::vector<std::string> reports;  // after the prompt row
    bool accepted;
  } cases[] = {
      {"WORDS.DNY", {}, true},
      {"english.txt", {"WARNING: NOT A .DNY FILE"}, true},
      {"NUL", {"WARNING: NOT A .DNY FILE"}, true},
      {"words.bak", {"EXTENSION .bak IS RESERVED"}, false},
      // Anywhere in the path, directories included.
      {"c:\\old.bak\\english.dny", {"EXTENSION .bak\\english.dny IS RESERVED"}, false},
      // The extension later in the list decides, wherever it stands.
      {"a.bck\\w.exe", {"EXTENSION .exe IS RESERVED"}, false},
      {"a.exe\\w.bck", {"EXTENSION .exe\\w.bck IS RESERVED"}, false},
      // ".dny" anywhere is enough to spare the warning, not the refusal.
      {"x.dny.com", {"EXTENSION .com IS RESERVED"}, false},
  };
  TextLine lastName;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    keys.Add(c.typed + "\r");
    RowLog log(screen);
    const int bellsBefore = screen.Bells();
    const FileAnswer answer = AskDictionaryName(editor);
    std::vector<std::string> rows = log.All();
    // Drops the row on which the cursor was left.
    rows.pop_back();
    std::vector<std::string> expected = {"NAME OF DICTIONARY? " + c.typed};
    expected.insert(expected.end(), c.reports.begin(), c.reports.end());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(answer.NameAccepted, c.accepted);
    // A warning rings once just as a refusal does; a name without a report is silent.
    EXPECT_EQ(screen.Bells() - bellsBefore, c.reports.empty() ? 0 : 1);
    // Overwritten in each round, so the check after the loop relies on x.dny.com staying the last
    // case.
    lastName = answer.file.name;
  }
  // A refused name comes back in its accepted form all the same.
  EXPECT_EQ(lastName, "c:\\dicts\\x.dny.com");
}

}  // namespace
}  // namespace wordkit::editor
