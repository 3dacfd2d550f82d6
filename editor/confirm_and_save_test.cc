#include "editor/confirm_and_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "drive/dos_files.h"
#include "tests/editor_run_fixture.h"

namespace wordkit::editor {
namespace {

namespace fs = std::filesystem;
using testing::Answers;
using testing::DictionaryText;
using testing::EditorRunFixture;
using testing::ModificationTime;
using testing::SetModificationTime;

// The dialogue that loads `typed` (english.dny unless named) without
// checks and types `word`, up to the save question.
std::string EnterOneWord(const std::string& word, const std::string& typed = "english.dny") {
  return Answers({typed, "", "", "", word, "/end", ""});
}

class ConfirmAndSaveTest : public ::testing::Test, public EditorRunFixture {
 protected:
  // A file under C:\DICTS with an exact modification time.
  void WriteDatedFile(const std::string& name, const std::string& bytes) {
    SetModificationTime(WriteFile(name, bytes), kOldTime);
  }
  FileTime TimeOf(const std::string& name) { return ModificationTime(HostPath(name)); }

  // 2021-03-04 05:06:07.123456789 UTC, with nanoseconds that the packed
  // stamp cannot hold.
  static constexpr FileTime kOldTime{1614834367, 123456789};
};

// A change to the disk, made while the program waits for a key at a line
// that starts with `prompt`.
struct Change {
  std::string prompt;
  std::function<void(EditorRunFixture& run)> make;
};

// Makes `changes` in their order, each at the first key read at its prompt
// once the one before it is made.
void MakeWhileWaiting(EditorRunFixture& run, std::vector<Change> changes) {
  run.keyboard.beforeKey = [&run, changes = std::move(changes), made = std::size_t{0}]() mutable {
    if (made < changes.size() &&
        run.screen.RowText(run.screen.CursorRow()).starts_with(changes[made].prompt))
      changes[made++].make(run);
  };
}

TEST_F(ConfirmAndSaveTest, TypicalEditingRun) {
  const std::string old = DictionaryText({"bee", "cat"});
  WriteDatedFile("english.dny", old);
  EXPECT_EQ(RunProgram(Answers({"english.dny", "", "", "", "Apple", "dog", "/end", "", "", ""})),
            0);

  // The whole dialogue of this run is the end-to-end test's; here, what
  // the save leaves.
  EXPECT_EQ(Between("WAIT... BACKING", "AGAIN"), (std::vector<std::string>{
                                                     "WAIT... BACKING UP THE OLD VERSION",
                                                     "BACKUP c:\\dicts\\english.bck READY",
                                                     "WAIT... SAVING THE NEW VERSION",
                                                     "DICTIONARY c:\\dicts\\english.dny READY",
                                                     "CONTAINS 4 WORDS",
                                                 }));
  EXPECT_EQ(screen.Bells(), 0);
  EXPECT_EQ(ReadFile("english.bck"), old);
  EXPECT_EQ(TimeOf("english.bck"), kOldTime);
  EXPECT_EQ(ReadFile("english.dny"), DictionaryText({"apple", "bee", "cat", "dog"}));
  EXPECT_NE(TimeOf("english.dny"), kOldTime);
  // Nothing else is left in the directory: no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(HostPath("")))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"english.bck", "english.dny"}));
}

TEST_F(ConfirmAndSaveTest, SavingTwiceKeepsTheFormerVersionAsBackup) {
  WriteDatedFile("english.dny", DictionaryText({"cat"}));
  // First cycle enters dog, the second one emu; the name comes back on Up.
  EXPECT_EQ(RunProgram(EnterOneWord("dog") +
                       Answers({"", "y", testing::kUp, "", "", "", "emu", "/end", "", "", ""})),
            0);
  EXPECT_EQ(ReadFile("english.bck"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(ReadFile("english.dny"), DictionaryText({"cat", "dog", "emu"}));
}

TEST_F(ConfirmAndSaveTest, DeclinedOrDefaultNoAfterTruncationWritesNothing) {
  struct Case {
    const char* comment;
    std::string checkAnswer;  // to "CHECK DICTIONARY"
    std::string confirmAnswer;
    std::string warningAndQuestion;
  };
  const std::string question = "CONFIRM SAVING THE CHANGES IN c:\\dicts\\english.dny";
  const std::vector<Case> cases = {
      // A word cut at loading: the warning, and Enter takes N.
      {"truncated, Enter", "y", "",
       "WARNING: THE DICTIONARY WILL BE TRUNCATED\n" + question + " (N,y)?"},
      // Without loss the default is Y; an explicit n declines.
      {"not truncated, n", "", "n", question + " (n,Y)? n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    const std::string old = DictionaryText({"abcdefghijklmnopqrst", "cat"});
    run.WriteFile("english.dny", old);
    EXPECT_EQ(run.RunProgram(Answers(
                  {"english.dny", c.checkAnswer, "", "", "dog", "/end", "", c.confirmAnswer, ""})),
              0);
    std::string transcript;
    for (const std::string& line : run.Between("DELETE (SOME)", "AGAIN")) transcript += line + "\n";
    EXPECT_EQ(transcript, "DELETE (SOME) OLD WORDS (N,y)?\n" + c.warningAndQuestion + "\n");
    EXPECT_EQ(run.ReadFile("english.dny"), old);
    EXPECT_FALSE(run.Exists("english.bck"));
  }
}

TEST_F(ConfirmAndSaveTest, TruncatedDictionaryIsSavedOnYes) {
  WriteFile("english.dny", DictionaryText({"abcdefghijklmnopqrst", "cat"}));
  EXPECT_EQ(RunProgram(Answers({"english.dny", "y", "", "", "dog", "/end", "", "y", ""})), 0);
  EXPECT_EQ(ReadFile("english.dny"), DictionaryText({"abcdefghijklmnop", "cat", "dog"}));
  EXPECT_EQ(ReadFile("english.bck"), DictionaryText({"abcdefghijklmnopqrst", "cat"}));
}

TEST_F(ConfirmAndSaveTest, ABackupThatCannotBeMadeIsReportedAndTheSaveGoesOn) {
  // 253 bytes and ".d": the backup's name would be longer than a host name
  // may be.
  const std::string longName = std::string(253, 'w') + ".d";
  struct Case {
    const char* comment;
    std::function<void(EditorRunFixture& run)> setUp;
    std::string typed;
    std::string word;
    std::vector<std::string> transcript;  // from "WAIT... BACKING" up to "AGAIN"
    // Every entry of C:\DICTS afterwards, with its bytes (read through a
    // link), and those that are symbolic links.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> links;
  };
  const std::vector<Case> cases = {
      // An earlier backup marked read-only stays as it is.
      {"a read-only backup",
       [](EditorRunFixture& run) {
         run.WriteFile("english.dny", DictionaryText({"cat"}));
         run.WriteFile("english.bck", "earlier\r\n");
         fs::permissions(run.HostPath("english.bck"), fs::perms::owner_write,
                         fs::perm_options::remove);
       },
       "english.dny",
       "dog",
       {"WAIT... BACKING UP THE OLD VERSION",
        "\aFILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
        "BACKUP c:\\dicts\\english.bck NOT MADE", "WAIT... SAVING THE NEW VERSION",
        "DICTIONARY c:\\dicts\\english.dny READY", "CONTAINS 2 WORDS"},
       {{"english.bck", "earlier\r\n"}, {"english.dny", DictionaryText({"cat", "dog"})}},
       {}},
      // english.dny leads to english.bck: the backup of that file would be
      // the file itself. The new version replaces the link's target; the
      // link stays.
      {"the dictionary a link to its own backup's name",
       [](EditorRunFixture& run) {
         run.WriteFile("english.bck", DictionaryText({"cat", "dog"}));
         fs::create_symlink("english.bck", run.HostPath("english.dny"));
       },
       "english.dny",
       "ant",
       {"WAIT... BACKING UP THE OLD VERSION",
        "\aFILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
        "BACKUP c:\\dicts\\english.bck NOT MADE", "WAIT... SAVING THE NEW VERSION",
        "DICTIONARY c:\\dicts\\english.dny READY", "CONTAINS 3 WORDS"},
       {{"english.bck", DictionaryText({"ant", "cat", "dog"})},
        {"english.dny", DictionaryText({"ant", "cat", "dog"})}},
       {"english.dny"}},
      // No backup name fits beside it, and none is cut into another
      // file's name.
      {"a name too long for a backup name",
       [&longName](EditorRunFixture& run) { run.WriteFile(longName, DictionaryText({"cat"})); },
       "wwwwww~1.d",
       "dog",
       {"WAIT... BACKING UP THE OLD VERSION",
        "\aFILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
        "BACKUP c:\\dicts\\wwwwww~1.bck NOT MADE", "WAIT... SAVING THE NEW VERSION",
        "DICTIONARY c:\\dicts\\wwwwww~1.d READY", "CONTAINS 2 WORDS"},
       {{longName, DictionaryText({"cat", "dog"})}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    c.setUp(run);
    EXPECT_EQ(run.RunProgram(EnterOneWord(c.word, c.typed) + "\r\r"), 0);
    EXPECT_EQ(run.Between("WAIT... BACKING", "AGAIN"), c.transcript);
    // The refusal in the alert colours, the rest of the row and the next
    // line in the normal ones.
    EXPECT_EQ(run.AttributeOf(c.transcript[2]), 0x60);
    EXPECT_EQ(run.AttributeOf("WAIT... SAVING"), 0x0E);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.files) {
      names.push_back(name);
      EXPECT_EQ(run.ReadFile(name), bytes) << name;
      EXPECT_EQ(fs::is_symlink(run.HostPath(name)), std::ranges::count(c.links, name) == 1) << name;
    }
    EXPECT_EQ(run.Entries(), names);
  }
}

TEST_F(ConfirmAndSaveTest, ABackupNameThatIsALinkIsReplacedNotWrittenThrough) {
  const std::string old = DictionaryText({"cat"});
  const std::string precious = "not a dictionary\r\n";
  const struct {
    const char* comment;
    bool symbolic;
    const char* target;  // under C:\DICTS
  } cases[] = {
      {"symbolic link to a file elsewhere", true, "other/precious.txt"},
      {"hard link to a file elsewhere", false, "other/precious.txt"},
      {"symbolic link to the dictionary", true, "english.dny"},
      {"hard link to the dictionary", false, "english.dny"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;  // a fresh disk and screen for each case
    run.WriteFile("english.dny", old);
    run.WriteFile("other/precious.txt", precious);
    SetModificationTime(run.HostPath("other/precious.txt"), {1500000000, 0});
    if (c.symbolic) {
      fs::create_symlink(run.HostPath(c.target), run.HostPath("english.bck"));
    } else {
      fs::create_hard_link(run.HostPath(c.target), run.HostPath("english.bck"));
    }
    EXPECT_EQ(run.RunProgram(EnterOneWord("dog") + "\r\r"), 0);
    EXPECT_EQ(run.Between("WAIT... BACKING", "WAIT... SAVING"),
              (std::vector<std::string>{
                  "WAIT... BACKING UP THE OLD VERSION",
                  "BACKUP c:\\dicts\\english.bck READY",
              }));
    EXPECT_EQ(run.ReadFile("english.dny"), DictionaryText({"cat", "dog"}));
    // The backup is a file of its own now; what the link led to is as it
    // was, its time included.
    EXPECT_FALSE(fs::is_symlink(run.HostPath("english.bck")));
    EXPECT_EQ(fs::hard_link_count(run.HostPath("english.bck")), 1u);
    EXPECT_EQ(run.ReadFile("english.bck"), old);
    EXPECT_EQ(run.ReadFile("other/precious.txt"), precious);
    EXPECT_EQ(ModificationTime(run.HostPath("other/precious.txt")), (FileTime{1500000000, 0}));
  }
}

TEST_F(ConfirmAndSaveTest, TheFileTypedIsTheFileSavedAndItsBackupLiesBesideIt) {
  struct Case {
    const char* comment;
    std::vector<std::string> others;  // files beside it that must stay as they are
    std::string hostName;             // the dictionary
    std::string typed;
    std::string shown;   // the accepted name
    std::string backup;  // its host name
    std::string backupShown;
  };
  const std::vector<Case> cases = {
      // The backup is BackupName of the host name, not of the alias: the
      // alias of english-zebra.bck is not taken over.
      {"alias",
       {"english-zebra.bck"},
       "english-words.dny",
       "ENGLIS~1.DNY",
       "c:\\dicts\\englis~1.dny",
       "english-words.bck",
       "c:\\dicts\\englis~1.bck"},
      // An exact name is that file, not its case twin; the name shown is
      // the one that leads back to it.
      {"case twin",
       {"MIXED.dny", "MIXED.bck"},
       "Mixed.DNY",
       "Mixed.DNY",
       "c:\\dicts\\mixed~1.dny",
       "Mixed.BCK",
       "c:\\dicts\\mixed~1.bck"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    for (const std::string& other : c.others) run.WriteFile(other, "other " + other + "\r\n");
    const std::string old = DictionaryText({"cat"});
    run.WriteFile(c.hostName, old);
    EXPECT_EQ(run.RunProgram(EnterOneWord("dog", c.typed) + "\r\r"), 0);
    EXPECT_EQ(run.Between("WAIT... LOADING", "LOADED"),
              std::vector<std::string>{"WAIT... LOADING DICTIONARY " + c.shown});
    EXPECT_EQ(run.Between("WAIT... BACKING", "CONTAINS"), (std::vector<std::string>{
                                                              "WAIT... BACKING UP THE OLD VERSION",
                                                              "BACKUP " + c.backupShown + " READY",
                                                              "WAIT... SAVING THE NEW VERSION",
                                                              "DICTIONARY " + c.shown + " READY",
                                                          }));
    EXPECT_EQ(run.ReadFile(c.hostName), DictionaryText({"cat", "dog"}));
    EXPECT_EQ(run.ReadFile(c.backup), old);
    for (const std::string& other : c.others)
      EXPECT_EQ(run.ReadFile(other), "other " + other + "\r\n") << other;
  }
}

TEST_F(ConfirmAndSaveTest, AFileThatTakesTheAliasWhileTheEditorWaitsIsLeftAlone) {
  WriteFile("english-words-b.dny", DictionaryText({"cat"}));
  // At the save question a file appears that englis~1.dny would now name.
  MakeWhileWaiting(*this,
                   {{"CONFIRM SAVING", [](EditorRunFixture& run) {
                       run.WriteFile("english-words-a.dny", DictionaryText({"own", "words"}));
                     }}});
  EXPECT_EQ(RunProgram(EnterOneWord("dog", "englis~1.dny") + "\r\r"), 0);
  EXPECT_EQ(ReadFile("english-words-b.dny"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(ReadFile("english-words-b.bck"), DictionaryText({"cat"}));
  EXPECT_EQ(ReadFile("english-words-a.dny"), DictionaryText({"own", "words"}));
  EXPECT_FALSE(Exists("english-words-a.bck"));
  // The messages of the save name the file saved by the name it has now,
  // never the newcomer's; the same goes for a newcomer under the exact
  // name of the alias.
  EXPECT_EQ(Between("BACKUP", "CONTAINS"), (std::vector<std::string>{
                                               "BACKUP c:\\dicts\\englis~1.bck READY",
                                               "WAIT... SAVING THE NEW VERSION",
                                               "DICTIONARY c:\\dicts\\englis~2.dny READY",
                                           }));
  EditorRunFixture exact;
  exact.WriteFile("english-words.dny", DictionaryText({"cat"}));
  MakeWhileWaiting(exact, {{"CONFIRM SAVING", [](EditorRunFixture& run) {
                              run.WriteFile("englis~1.dny", "newcomer\r\n");
                            }}});
  EXPECT_EQ(exact.RunProgram(EnterOneWord("dog", "englis~1.dny") + "\r\r"), 0);
  EXPECT_EQ(exact.ReadFile("english-words.dny"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(exact.ReadFile("englis~1.dny"), "newcomer\r\n");
  EXPECT_EQ(exact.Between("DICTIONARY c:", "CONTAINS"),
            std::vector<std::string>{"DICTIONARY c:\\dicts\\englis~2.dny READY"});
}

TEST_F(ConfirmAndSaveTest, APrivateDictionaryGetsAPrivateBackup) {
  WriteFile("english.dny", DictionaryText({"cat"}));
  WriteFile("english.bck", "earlier, readable by all\r\n");
  fs::permissions(HostPath("english.dny"), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(HostPath("english.bck"), fs::perms(0644));
  EXPECT_EQ(RunProgram(EnterOneWord("dog") + "\r\r"), 0);
  EXPECT_EQ(ReadFile("english.bck"), DictionaryText({"cat"}));
  EXPECT_EQ(fs::status(HostPath("english.bck")).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(HostPath("english.dny")).permissions(), fs::perms(0600));
}

TEST_F(ConfirmAndSaveTest, AChangeSinceLoadingIsWarnedAboutAndTheAnswerDecides) {
  const std::string question = "CONFIRM SAVING THE CHANGES IN c:\\dicts\\english.dny";
  const std::string warning = "WARNING: c:\\dicts\\english.dny HAS CHANGED SINCE IT WAS LOADED";
  auto writes = [](const std::vector<std::string>& words) {
    return [words](EditorRunFixture& run) { run.WriteFile("english.dny", DictionaryText(words)); };
  };
  struct Case {
    const char* comment;
    std::optional<std::string> backup;  // english.bck before the run
    std::vector<Change> changes;
    std::string keys;                     // typed from the save question on
    std::vector<std::string> transcript;  // from "DELETE (SOME)" up to "AGAIN"
    std::string dictionary;               // english.dny afterwards
    std::optional<std::string> backupAfter;
  };
  const std::vector<Case> cases = {
      // Found before the question: the warning, and Enter takes N.
      {"rewritten in place",
       std::nullopt,
       {{"DELETE (SOME)",
         [](EditorRunFixture& run) {
           std::ofstream(run.HostPath("english.dny"), std::ios::app) << "zebra\r\n";
         }}},
       "\r\r",
       {"DELETE (SOME) OLD WORDS (N,y)?", warning, question + " (N,y)?"},
       DictionaryText({"cat", "zebra"}),
       std::nullopt},
      {"replaced by another file",
       std::nullopt,
       {{"DELETE (SOME)",
         [](EditorRunFixture& run) {
           run.WriteFile("other.dny", DictionaryText({"cat", "emu"}));
           fs::rename(run.HostPath("other.dny"), run.HostPath("english.dny"));
         }}},
       "\r\r",
       {"DELETE (SOME) OLD WORDS (N,y)?", warning, question + " (N,y)?"},
       DictionaryText({"cat", "emu"}),
       std::nullopt},
      // Warned about once; yes then takes the file as the warning found it,
      // and the save replaces it.
      {"changed before the question, saved on yes",
       std::nullopt,
       {{"DELETE (SOME)", writes({"ant", "cat"})}},
       "y\r\r",
       {"DELETE (SOME) OLD WORDS (N,y)?", warning, question + " (N,y)? y",
        "WAIT... BACKING UP THE OLD VERSION", "BACKUP c:\\dicts\\english.bck READY",
        "WAIT... SAVING THE NEW VERSION", "DICTIONARY c:\\dicts\\english.dny READY",
        "CONTAINS 2 WORDS"},
       DictionaryText({"cat", "dog"}),
       DictionaryText({"ant", "cat"})},
      // Another program writes three other letters and puts the time back,
      // after the first look and before the commit: seen at the commit.
      {"a same-size rewrite with its time put back",
       "earlier\r\n",
       {{"CONFIRM SAVING",
         [](EditorRunFixture& run) {
           SetModificationTime(run.WriteFile("english.dny", DictionaryText({"cow"})), kOldTime);
         }}},
       "\r\r\r",
       {"DELETE (SOME) OLD WORDS (N,y)?", question + " (n,Y)?", warning, question + " (N,y)?"},
       DictionaryText({"cow"}),
       "earlier\r\n"},
      // Another editor saves once while the first question waits and once
      // more while the second one does: each change is shown in its turn.
      {"a change while the second question waits",
       std::nullopt,
       {{"CONFIRM SAVING", writes({"ant", "cat"})},
        {"CONFIRM SAVING", writes({"ant", "bee", "cat"})}},
       "\ry\r\r\r",
       {"DELETE (SOME) OLD WORDS (N,y)?", question + " (n,Y)?", warning, question + " (N,y)? y",
        warning, question + " (N,y)?"},
       DictionaryText({"ant", "bee", "cat"}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    SetModificationTime(run.WriteFile("english.dny", DictionaryText({"cat"})), kOldTime);
    if (c.backup) run.WriteFile("english.bck", *c.backup);
    MakeWhileWaiting(run, c.changes);
    EXPECT_EQ(run.RunProgram(EnterOneWord("dog") + c.keys), 0);
    EXPECT_EQ(run.Between("DELETE (SOME)", "AGAIN"), c.transcript);
    EXPECT_EQ(run.ReadFile("english.dny"), c.dictionary);
    if (c.backupAfter) {
      EXPECT_EQ(run.ReadFile("english.bck"), *c.backupAfter);
    } else {
      EXPECT_FALSE(run.Exists("english.bck"));
    }
  }
}

TEST_F(ConfirmAndSaveTest, WhatLeavesTheWordsAsTheyWereIsNoChange) {
  // Each touches the file at `path` for the `n`-th time, and tells whether
  // the host could.
  const struct {
    const char* comment;
    std::function<bool(const std::string& path, int n)> touch;
  } cases[] = {
      // Read: only the access time moves (touch -a).
      {"access time set",
       [](const std::string& path, int) {
         const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
         return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
       }},
      // chmod and chown to the values the file has.
      {"mode and owner set to the same",
       [](const std::string& path, int) {
         struct stat info;
         return stat(path.c_str(), &info) == 0 && chmod(path.c_str(), info.st_mode & 07777) == 0 &&
                chown(path.c_str(), info.st_uid, info.st_gid) == 0;
       }},
      // A backup tool's cp -al.
      {"a new hard link",
       [](const std::string& path, int n) {
         return link(path.c_str(), (path + std::to_string(n)).c_str()) == 0;
       }},
      // Where the file system takes one.
      {"an extended attribute",
       [](const std::string& path, int n) {
         const std::string value = std::to_string(n);
         return setxattr(path.c_str(), "user.seen", value.data(), value.size(), 0) == 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    run.WriteFile("english.dny", DictionaryText({"cat"}));
    if (!c.touch(run.HostPath("english.dny"), 0)) {
      std::cout << "skipped, the host refuses it here: " << c.comment << "\n";
      continue;
    }
    // Once before the question is shown and once while it waits.
    int touched = 0;
    const auto touch = [&c, &touched](EditorRunFixture& run) {
      EXPECT_TRUE(c.touch(run.HostPath("english.dny"), ++touched));
    };
    MakeWhileWaiting(run, {{"DELETE (SOME)", touch}, {"CONFIRM SAVING", touch}});
    EXPECT_EQ(run.RunProgram(EnterOneWord("dog") + "\r\r"), 0);
    EXPECT_EQ(touched, 2);
    EXPECT_EQ(run.Between("CONFIRM SAVING", "WAIT... SAVING"),
              (std::vector<std::string>{
                  "CONFIRM SAVING THE CHANGES IN c:\\dicts\\english.dny (n,Y)?",
                  "WAIT... BACKING UP THE OLD VERSION",
                  "BACKUP c:\\dicts\\english.bck READY",
              }));
    EXPECT_EQ(run.ReadFile("english.dny"), DictionaryText({"cat", "dog"}));
  }
}

TEST_F(ConfirmAndSaveTest, ADirectoryRemovedAtTheQuestionIsNoReadOnlyFile) {
  WriteFile("sub/english.dny", DictionaryText({"cat"}));
  MakeWhileWaiting(*this, {{"CONFIRM SAVING",
                            [](EditorRunFixture& run) { fs::remove_all(run.HostPath("sub")); }}});
  // The file went with its directory: a change, confirmed; then nothing
  // can be made there.
  EXPECT_EQ(RunProgram(Answers({"sub\\english.dny", "", "", "", "dog", "/end", "", "", "y", ""})),
            0);
  EXPECT_EQ(Between("WARNING", "Wait... releasing"),
            (std::vector<std::string>{
                "WARNING: c:\\dicts\\sub\\english.dny HAS CHANGED SINCE IT WAS LOADED",
                "CONFIRM SAVING THE CHANGES IN c:\\dicts\\sub\\english.dny (N,y)? y",
                "WAIT... BACKING UP THE OLD VERSION",
                "\aOLD DICTIONARY c:\\dicts\\sub\\english.dny CANNOT BE RESET",
                "BACKUP c:\\dicts\\sub\\english.bck NOT MADE",
                "WAIT... SAVING THE NEW VERSION",
                "\aNEW VERSION c:\\dicts\\sub\\english.dny NOT MADE",
                "AGAIN (from beginning) (N,y)?",
            }));
  EXPECT_EQ(AttributeOf("NEW VERSION c:\\dicts\\sub\\english.dny NOT MADE"), 0x60);
  EXPECT_FALSE(fs::exists(HostPath("sub")));
}

TEST_F(ConfirmAndSaveTest, OldDictionaryGoneBeforeTheSave) {
  WriteFile("english.dny", DictionaryText({"cat"}));
  WriteFile("english.bck", "earlier\r\n");
  // The dictionary disappears while the question is on the screen.
  MakeWhileWaiting(
      *this,
      {{"CONFIRM SAVING", [](EditorRunFixture& run) { fs::remove(run.HostPath("english.dny")); }}});
  // Seen once the save is confirmed, and confirmed again.
  EXPECT_EQ(RunProgram(EnterOneWord("dog") + "\ry\r\r"), 0);
  EXPECT_EQ(Between("WARNING", "WAIT... BACKING"),
            (std::vector<std::string>{
                "WARNING: c:\\dicts\\english.dny HAS CHANGED SINCE IT WAS LOADED",
                "CONFIRM SAVING THE CHANGES IN c:\\dicts\\english.dny (N,y)? y",
            }));
  EXPECT_EQ(Between("WAIT... BACKING", "AGAIN"),
            (std::vector<std::string>{
                "WAIT... BACKING UP THE OLD VERSION",
                "\aOLD DICTIONARY c:\\dicts\\english.dny CANNOT BE RESET",
                "BACKUP c:\\dicts\\english.bck NOT MADE",
                "WAIT... SAVING THE NEW VERSION",
                "DICTIONARY c:\\dicts\\english.dny READY",
                "CONTAINS 2 WORDS",
            }));
  EXPECT_EQ(AttributeOf("BACKUP c:\\dicts\\english.bck NOT MADE"), 0x60);
  EXPECT_EQ(ReadFile("english.bck"), "earlier\r\n");
  EXPECT_EQ(ReadFile("english.dny"), DictionaryText({"cat", "dog"}));
}

TEST_F(ConfirmAndSaveTest, NewVersionNotMadeLeavesTheOldFileAndGoesBackToTheCycle) {
  const std::string old = DictionaryText({"cat"});
  WriteDatedFile("english.dny", old);
  // Marked read-only after the name was accepted, once.
  MakeWhileWaiting(*this, {{"CONFIRM SAVING", [](EditorRunFixture& run) {
                              fs::permissions(run.HostPath("english.dny"), fs::perms::owner_write,
                                              fs::perm_options::remove);
                            }}});
  // A mode is no part of the words: no warning, and the yes goes on to a
  // save that meets a read-only file.
  EXPECT_EQ(RunProgram(EnterOneWord("dog") + "\r\r"), 0);
  EXPECT_EQ(Between("CONFIRM SAVING", "WAIT... BACKING"),
            (std::vector<std::string>{
                "CONFIRM SAVING THE CHANGES IN c:\\dicts\\english.dny (n,Y)?",
            }));
  EXPECT_EQ(Between("WAIT... SAVING", "Wait... releasing"),
            (std::vector<std::string>{
                "WAIT... SAVING THE NEW VERSION",
                "\aFILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
                "NEW VERSION c:\\dicts\\english.dny NOT MADE",
                "AGAIN (from beginning) (N,y)?",
            }));
  EXPECT_EQ(AttributeOf("NEW VERSION c:\\dicts\\english.dny NOT MADE"), 0x60);
  EXPECT_EQ(ReadFile("english.dny"), old);
  EXPECT_EQ(ReadFile("english.bck"), old);
  EXPECT_EQ(TimeOf("english.bck"), kOldTime);
}

TEST_F(ConfirmAndSaveTest, ADictionaryThatCannotBeReplacedIsRefusedBeforeAnyWordIsTyped) {
  const std::string old = DictionaryText({"cat"});
  WriteFile("ro/english.dny", old);
  fs::permissions(HostPath("ro"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // No directory listing, no second cycle.
  EXPECT_EQ(RunProgram(Answers({"ro\\english.dny", "", "n"})), 0);
  EXPECT_EQ(Between("NAME OF DICTIONARY", "AGAIN"),
            (std::vector<std::string>{
                "NAME OF DICTIONARY? ro\\english.dny",
                "\aFILE c:\\dicts\\ro\\english.dny NOT FOUND or IS PROTECTED",
                "DIRECTORY (N,y)?",
            }));
  EXPECT_EQ(ReadFile("ro/english.dny"), old);
  EXPECT_FALSE(Exists("ro/english.bck"));
}

TEST_F(ConfirmAndSaveTest, EmptiedTableSavesAnEmptyFile) {
  const std::string old = DictionaryText({"cat"});
  WriteDatedFile("english.dny", old);
  // Delete cat; the next answer finds the table empty and ends the deletion.
  EXPECT_EQ(RunProgram(Answers({"english.dny", "", "n", "y", "cat", "cat", "", ""})), 0);
  EXPECT_EQ(Between("DELETE WORD", "CONFIRM"), (std::vector<std::string>{
                                                   "DELETE WORD (/end TO EXIT)? cat",
                                                   "DELETED cat",
                                                   "DELETE WORD (/end TO EXIT)? cat",
                                                   "DICTIONARY c:\\dicts\\english.dny IS EMPTY",
                                               }));
  EXPECT_NE(output.find("IS EMPTY\n\aCONFIRM SAVING"), std::string::npos);
  EXPECT_EQ(
      Between("DICTIONARY c:\\dicts\\english.dny READY", "AGAIN"),
      (std::vector<std::string>{"DICTIONARY c:\\dicts\\english.dny READY", "CONTAINS 0 WORDS"}));
  EXPECT_EQ(ReadFile("english.dny"), "");
  EXPECT_EQ(ReadFile("english.bck"), old);
  EXPECT_EQ(TimeOf("english.bck"), kOldTime);
}

TEST(ConfirmAndSaveRunTest, NullDeviceAsDictionaryStoresNothing) {
  const struct {
    const char* typed;
    const char* backup;  // the name the backup is reported under
    const char* saved;   // and the dictionary
  } cases[] = {
      {"nul", "nul.bck", "nul"},
      // With a directory or an extension it is the null device all the same.
      {"nul.dny", "c:\\dicts\\nul.bck", "c:\\dicts\\nul.dny"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EditorRunFixture run;
    EXPECT_EQ(run.RunProgram(EnterOneWord("dog", c.typed) + "\r\r"), 0);
    EXPECT_EQ(run.Between("WAIT... BACKING", "AGAIN"),
              (std::vector<std::string>{
                  "WAIT... BACKING UP THE OLD VERSION",
                  "BACKUP " + std::string(c.backup) + " READY",
                  "WAIT... SAVING THE NEW VERSION",
                  "DICTIONARY " + std::string(c.saved) + " READY",
                  "CONTAINS 1 WORDS",
              }));
    EXPECT_TRUE(fs::is_empty(run.HostPath("")));
  }
}

TEST_F(ConfirmAndSaveTest, LongNamesAreShortenedInTheQuestion) {
  struct Case {
    const char* comment;
    std::string directory;  // under C:\DICTS
    std::string question;
  };
  const std::vector<Case> cases = {
      // c:\dicts\abcdefgh\abcdefgh\a\english.dny: 40 characters, shown whole in a
      // question of 78 characters with its hint.
      {"40 characters", "abcdefgh/abcdefgh/a",
       "CONFIRM SAVING THE CHANGES IN c:\\dicts\\abcdefgh\\abcdefgh\\a\\english.dny (n,Y)? y"},
      // One more: the start gives way to "...", 40 characters in all.
      {"41 characters", "abcdefgh/abcdefgh/ab",
       "CONFIRM SAVING THE CHANGES IN ...icts\\abcdefgh\\abcdefgh\\ab\\english.dny (n,Y)? y"},
      {"65 characters", "abcdefgh/abcdefgh/abcdefgh/abcdefgh/abcdefgh",
       "CONFIRM SAVING THE CHANGES IN ...bcdefgh\\abcdefgh\\abcdefgh\\english.dny (n,Y)? y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    std::string typed = c.directory;
    std::replace(typed.begin(), typed.end(), '/', '\\');
    run.WriteFile(c.directory + "/english.dny", DictionaryText({"cat"}));
    EXPECT_EQ(
        run.RunProgram(Answers({typed + "\\english.dny", "", "", "", "dog", "/end", "", "y", ""})),
        0);
    EXPECT_EQ(run.Between("CONFIRM", "WAIT"), std::vector<std::string>{c.question});
    EXPECT_EQ(run.ReadFile(c.directory + "/english.dny"), DictionaryText({"cat", "dog"}));
  }
}

TEST_F(ConfirmAndSaveTest, ADirectorySwappedForALinkWhileTheQuestionWaitsRedirectsNothing) {
  const std::string old = DictionaryText({"cat"});
  WriteFile("sub/english.dny", old);
  WriteFile("other/english.dny", "other\r\n");
  WriteFile("other/english.bck", "other backup\r\n");
  // While the save is asked, sub is renamed and a link to other takes its
  // name: the name typed would now lead there.
  MakeWhileWaiting(*this, {{"CONFIRM SAVING", [](EditorRunFixture& run) {
                              fs::rename(run.HostPath("sub"), run.HostPath("moved"));
                              fs::create_directory_symlink(run.HostPath("other"),
                                                           run.HostPath("sub"));
                            }}});
  EXPECT_EQ(RunProgram(EnterOneWord("dog", "c:\\dicts\\sub\\english.dny") + "\r\r"), 0);
  EXPECT_EQ(ReadFile("moved/english.dny"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(ReadFile("moved/english.bck"), old);
  EXPECT_EQ(ReadFile("other/english.dny"), "other\r\n");
  EXPECT_EQ(ReadFile("other/english.bck"), "other backup\r\n");
}

TEST_F(ConfirmAndSaveTest, ADictionaryThatIsALinkIsSavedThroughItAndBackedUpBesideItsTarget) {
  const std::string old = DictionaryText({"cat"});
  WriteDatedFile("real/english.dny", old);
  const std::string target = fs::canonical(HostPath("real/english.dny")).string();
  fs::create_symlink(target, HostPath("english.dny"));
  EXPECT_EQ(RunProgram(EnterOneWord("dog") + "\r\r"), 0);
  // The name typed is the name shown; the backup is named where it lies.
  EXPECT_EQ(Between("WAIT... LOADING", "ENTER"),
            (std::vector<std::string>{"WAIT... LOADING DICTIONARY c:\\dicts\\english.dny",
                                      "LOADED 1 WORDS"}));
  EXPECT_EQ(Between("CONFIRM SAVING", "CONTAINS"),
            (std::vector<std::string>{
                "CONFIRM SAVING THE CHANGES IN c:\\dicts\\english.dny (n,Y)?",
                "WAIT... BACKING UP THE OLD VERSION",
                "BACKUP c:\\dicts\\real\\english.bck READY",
                "WAIT... SAVING THE NEW VERSION",
                "DICTIONARY c:\\dicts\\english.dny READY",
            }));
  EXPECT_TRUE(fs::is_symlink(HostPath("english.dny")));
  EXPECT_EQ(fs::read_symlink(HostPath("english.dny")), target);
  EXPECT_EQ(ReadFile("real/english.dny"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(ReadFile("real/english.bck"), old);
  EXPECT_EQ(TimeOf("real/english.bck"), kOldTime);
  EXPECT_FALSE(fs::exists(fs::symlink_status(HostPath("english.bck"))));
}

TEST_F(ConfirmAndSaveTest, ANameSwappedForALinkAtTheQuestionIsWarnedOnceAndNeverWrittenThrough) {
  WriteFile("english.dny", DictionaryText({"cat"}));
  const std::string precious = "not a dictionary\r\n";
  WriteDatedFile("other/precious.txt", precious);
  // While the save is asked, the dictionary's name becomes a link to a
  // file elsewhere.
  MakeWhileWaiting(*this, {{"CONFIRM SAVING", [](EditorRunFixture& run) {
                              fs::remove(run.HostPath("english.dny"));
                              fs::create_symlink(run.HostPath("other/precious.txt"),
                                                 run.HostPath("english.dny"));
                            }}});
  EXPECT_EQ(RunProgram(EnterOneWord("dog") + "\ry\r\r"), 0);
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "WARNING: c:\\dicts\\english.dny HAS CHANGED SINCE IT WAS LOADED"),
            1)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(
      Between("DICTIONARY c:", "AGAIN"),
      (std::vector<std::string>{"DICTIONARY c:\\dicts\\english.dny READY", "CONTAINS 2 WORDS"}));
  // The new version took the name; what the link led to is as it was.
  EXPECT_FALSE(fs::is_symlink(HostPath("english.dny")));
  EXPECT_EQ(ReadFile("english.dny"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(ReadFile("other/precious.txt"), precious);
  EXPECT_EQ(TimeOf("other/precious.txt"), kOldTime);
}

TEST_F(ConfirmAndSaveTest, EachDictionaryHasABackupOfItsOwn) {
  // Two dots, a leading dot and case twins: each backup is named from its
  // dictionary's whole host name, and none is another's.
  struct Case {
    const char* comment;
    const char* hostName;
    const char* typed;
    const char* backup;
  };
  const std::vector<Case> cases = {
      {"two dots", "rep.2024.dny", "REP202~1.DNY", "rep.2024.bck"},
      {"a leading dot", ".hidden.dny", "HIDDEN~1.DNY", ".hidden.bck"},
      {"a dot file", ".hidden", "HIDDEN~1", ".hidden.bck"},
      {"the lower-case twin", "english.dny", "english.dny", "english.bck"},
      {"the capitals twin", "english.DNY", "ENGLIS~1.DNY", "english.BCK"},
  };
  const std::vector<std::string> others = {"rep.2024.dny", "rep.2025.dny", "rep.bck",
                                           ".hidden.dny",  ".other.dny",   ".bck",
                                           "english.dny",  "english.DNY",  ".hidden"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    EditorRunFixture run;
    for (const std::string& other : others) run.WriteFile(other, "other " + other + "\r\n");
    const std::string old = "other " + std::string(c.hostName) + "\r\n";
    EXPECT_EQ(run.RunProgram(EnterOneWord("dog", c.typed) + "\r\r"), 0);
    EXPECT_EQ(run.ReadFile(c.backup), old);
    for (const std::string& other : others) {
      if (other == c.hostName) continue;
      EXPECT_EQ(run.ReadFile(other), "other " + other + "\r\n") << other;
    }
  }
}

TEST_F(ConfirmAndSaveTest, ADictionaryNearTheLongestPathIsSavedWhole) {
  // The working directory is so deep that the dictionary's path just fits
  // the host's limit and a temporary's beside it would not: directories of
  // 255-byte names, the last one cut to length. The messages show the end
  // of the path: as much of it as fits, in whole components.
  const std::size_t kPathMax = 4095;
  const std::size_t kDirectoryLength = kPathMax - std::string("/english.dny").size();
  fs::path deep = root / "dicts";
  while (deep.string().size() + 256 + 2 <= kDirectoryLength) deep /= std::string(255, 'd');
  const std::string last(kDirectoryLength - deep.string().size() - 1, 'e');
  deep /= last;
  const std::string shown = "c:\\...\\" + last;
  fs::create_directories(deep);
  ASSERT_EQ((deep / "english.dny").string().size(), kPathMax);
  std::ofstream(deep / "english.dny", std::ios::binary) << DictionaryText({"cat"});
  files = DosFileSystem(root.string(), deep.string());
  ASSERT_TRUE(files.CurrentDirectoryFound());

  EXPECT_EQ(RunProgram(EnterOneWord("dog") + "\r\r"), 0);
  // The long lines wrap in the window, and a row's trailing blank is not
  // written: joined without blanks, they read as written.
  auto withoutBlanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string joined;
  for (const std::string& line : Between("WAIT... BACKING", "CONTAINS")) joined += line;
  EXPECT_EQ(withoutBlanks(joined),
            withoutBlanks("WAIT... BACKING UP THE OLD VERSIONBACKUP " + shown +
                          "\\english.bck READYWAIT... SAVING THE NEW VERSIONDICTIONARY " + shown +
                          "\\english.dny READY"));
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(deep / "english.dny"), DictionaryText({"cat", "dog"}));
  EXPECT_EQ(read(deep / "english.bck"), DictionaryText({"cat"}));
}

TEST_F(ConfirmAndSaveTest, ANameWhosePathDoesNotExistIsReportedInFull) {
  EXPECT_EQ(RunProgram(Answers({"nodir\\x.dny", "", "n"})), 0);
  EXPECT_EQ(Between("NAME OF DICTIONARY", "DIRECTORY"),
            (std::vector<std::string>{
                "NAME OF DICTIONARY? nodir\\x.dny",
                "\aFILE c:\\dicts\\nodir\\x.dny NOT FOUND or IS PROTECTED",
            }));
}

TEST(BackupHostNameTest, ReplacesTheExtensionAfterTheLastDot) {
  struct Case {
    std::string name;
    std::optional<std::string> backup;
  };
  const Case cases[] = {
      {"english.dny", "english.bck"},
      {"english", "english.bck"},
      {"rep.2024.dny", "rep.2024.bck"},
      {".hidden.dny", ".hidden.bck"},
      // A leading dot opens no extension.
      {".hidden", ".hidden.bck"},
      {".bck", ".bck.bck"},
      // An extension in capitals only keeps capitals.
      {"english.DNY", "english.BCK"},
      {"ENGLISH.DNY", "ENGLISH.BCK"},
      {"english.Dny", "english.bck"},
      {"notes.2024", "notes.bck"},
      // The longest name that fits, and one that does not.
      {std::string(251, 'a') + ".dny", std::string(251, 'a') + ".bck"},
      {std::string(253, 'a') + ".d", std::nullopt},
      {std::string(255, 'a'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BackupHostName(c.name), c.backup) << c.name;
}

TEST(BackupNameTest, CutsTheFileNameOnly) {
  struct Case {
    const char* name;
    const char* backup;
  };
  const Case cases[] = {
      {"c:\\dicts\\english.dny", "c:\\dicts\\english.bck"},
      // No extension: ".bck" is appended.
      {"c:\\dicts\\english", "c:\\dicts\\english.bck"},
      // A "." in a directory name stays where it is.
      {"c:\\old.set\\english.dny", "c:\\old.set\\english.bck"},
      {"c:\\old.set\\english", "c:\\old.set\\english.bck"},
      // The null device keeps its name as typed; nul.bck is the null device too.
      {"nul", "nul.bck"},
      {"NUL", "NUL.bck"},
  };
  for (const Case& c : cases) EXPECT_EQ(BackupName(c.name), c.backup) << c.name;
}

}  // namespace
}  // namespace wordkit::editor
