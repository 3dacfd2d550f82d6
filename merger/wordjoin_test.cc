/*
 * Runs the merger as a user would: a MergerFixture holds the files, feeds the typed keys and
 * records the transcript, and the tests compare the lines, the exit code and the files on disk.
 * One table covers whole dialogues, another changes the merged file while the merge is running,
 * and a third types device names at each prompt. Each case has a fixture of its own, so no file or
 * remembered answer passes from one to the next. The keys must match the questions in number and
 * order: when they run out, the transcript says END OF KEYBOARD INPUT and the exit code is 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/merger_fixture.h"

namespace wordkit::testing {
namespace {

namespace fs = std::filesystem;

// The two inputs hold five lines but four different words, since cherry stands in both. So a right
// merge reports 4 words, and with echo on it shows banana and date, the two that the second input
// alone brings.
constexpr char kFirst[] = "apple\r\ncherry\r\n";
constexpr char kSecond[] = "banana\r\ncherry\r\ndate\r\n";
constexpr char kMerged[] = "apple\r\nbanana\r\ncherry\r\ndate\r\n";

// One whole run: the files it starts with, the keys typed, and the
// transcript, exit code and merged file it must give.
struct Dialogue {
  const char* comment;
  // Runs before the files are recorded, so what it writes counts as being there from the start. It
  // may also leave a keyboard hook that acts later, during the run.
  std::function<void(MergerFixture&)> setUp;
  std::string keys;
  // The rows after the banner. A \a stands where the bell rang: in front of DUPLICATE FILE NAME,
  // for which the cycle beeps first, but in front of the following prompt when the bell came after
  // the message.
  std::vector<std::string> lines;
  // 1 in the dialogues whose keys run out while a question waits, 0 in those that end by an
  // answer.
  int exitCode;
  // The file that must hold `mergedContent` afterwards, if any; every
  // other file must stay as it was.
  const char* mergedFile;
  // Read only when mergedFile is set. Entries that leave it out expect the four merged words.
  const char* mergedContent = kMerged;
};

// Serves as a whole set-up by itself, and as the first step of the set-ups that add a file, a link
// or a directory.
void TwoInputs(MergerFixture& run) {
  run.WriteFile("a.dny", kFirst);
  run.WriteFile("b.dny", kSecond);
}

// The lines of a completed merge without echo into c:\dicts\{name}.
std::vector<std::string> Merged(const std::string& name) {
  // Fits a merge of the two standard inputs whose last question, AGAIN, is answered by Enter
  // alone, which means no. The ECHO question and its answer belong to the lines before these.
  return {"Wait ...",         "FILE c:\\dicts\\" + name + " READY",
          "CONTAINS 4 WORDS", "AGAIN (from beginning) (N,y)?",
          kClosingLine,       ""};
}

// The first list is taken by value, so it can be extended and given back while the caller's own
// list stays as it was.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Dialogue>& Dialogues() {
  // Built once, at the first call. In the keys an empty answer is Enter alone and takes the
  // capital letter of the question, while kUp brings back the remembered answer. In the third
  // entry, for example, "a.dny" and "A.DNY" clash, Enter agrees to start again, and kUp puts
  // c:\dicts\a.dny at the first prompt; then the keys run out at the second.
  static const std::vector<Dialogue> dialogues = {
      {"a merge with the new words echoed",
       TwoInputs,
       Answers({"a.dny", "b.dny", "out.dny", "", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)?", "ADDING banana",
        "ADDING date", "FILE c:\\dicts\\out.dny READY", "CONTAINS 4 WORDS",
        "AGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       "out.dny"},
      {"without echo \"Wait ...\" is the only line before the report", TwoInputs,
       Answers({"a.dny", "b.dny", "out.dny", "n", ""}),
       Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n"},
            Merged("out.dny")),
       0, "out.dny"},
      {"the same input in other capitals; Enter starts again at the first prompt, which offers "
       "the expanded name",
       TwoInputs,
       Answers({"a.dny", "A.DNY", "", kUp}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? A.DNY",
        "\aDUPLICATE FILE NAME c:\\dicts\\a.dny", "AGAIN (from beginning) (n,Y)?",
        "FIRST DICTIONARY ? c:\\dicts\\a.dny", "SECOND DICTIONARY?", "END OF KEYBOARD INPUT",
        kClosingLine, ""},
       1,
       nullptr},
      {"the same input as a relative path",
       TwoInputs,
       Answers({"a.dny", "..\\DICTS\\a.dny", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? ..\\DICTS\\a.dny",
        "\aDUPLICATE FILE NAME c:\\dicts\\a.dny", "AGAIN (from beginning) (n,Y)? n", kClosingLine,
        ""},
       0,
       nullptr},
      {"nul as both inputs is a duplicate",
       TwoInputs,
       Answers({"nul", "", "NUL", "", "n"}),
       {"FIRST DICTIONARY ? nul", "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)?",
        "SECOND DICTIONARY? NUL", "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)?",
        "\aDUPLICATE FILE NAME nul", "AGAIN (from beginning) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"a missing second dictionary asks again for the second only", TwoInputs,
       Answers({"a.dny", "Missing.dny", "", "", "b.dny", "out.dny", "n", ""}),
       Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? Missing.dny",
             "\aFILE c:\\dicts\\missing.dny NOT FOUND or IS PROTECTED", "DIRECTORY (N,y)?",
             "AGAIN (from second dictionary) (n,Y)?", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n"},
            Merged("out.dny")),
       0, "out.dny"},
      {"the console, the printer and a port are refused as inputs by their names and asked "
       "again",
       TwoInputs, Answers({"Con", "prn", "LPT1", "a.dny", "b.dny", "out.dny", "n", ""}),
       Join({"FIRST DICTIONARY ? Con", "DEVICE Con IS NOT ACCEPTABLE HERE",
             "\aFIRST DICTIONARY ? prn", "DEVICE prn IS NOT ACCEPTABLE HERE",
             "\aFIRST DICTIONARY ? LPT1", "DEVICE LPT1 IS NOT ACCEPTABLE HERE",
             "\aFIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n"},
            Merged("out.dny")),
       0, "out.dny"},
      {"the clock and a port named with a path or an extension read as empty inputs",
       TwoInputs,
       Answers({"C:\\CLOCK$", "", "b.dny", "out.dny", "n", "y", "com2.dny", "a.dny", "out.dny", "y",
                "", "n"}),
       {"FIRST DICTIONARY ? C:\\CLOCK$",
        "WARNING: NOT A .DNY FILE",
        "ACCEPT (n,Y)?",
        "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? out.dny",
        "ECHO NEW WORDS (n,Y)? n",
        "Wait ...",
        "FILE c:\\dicts\\out.dny READY",
        "CONTAINS 3 WORDS",
        "AGAIN (from beginning) (N,y)? y",
        "FIRST DICTIONARY ? com2.dny",
        "SECOND DICTIONARY? a.dny",
        "NAME FOR MERGED DICTIONARY? out.dny",
        "FILE c:\\dicts\\out.dny ALREADY EXISTS",
        "OVERWRITE (N,y)? y",
        "ECHO NEW WORDS (n,Y)?",
        "ADDING apple",
        "ADDING cherry",
        "FILE c:\\dicts\\out.dny READY",
        "CONTAINS 2 WORDS",
        "AGAIN (from beginning) (N,y)? n",
        kClosingLine,
        ""},
       0,
       "out.dny",
       kFirst},
      {"a refused name comes back with the Up arrow",
       TwoInputs,
       Answers({"my dict.dny", kUp}),
       {"FIRST DICTIONARY ? my dict.dny", "CHARACTER   NOT ALLOWED IN FILENAME my dict.dny",
        "\aFIRST DICTIONARY ? my dict.dny", "CHARACTER   NOT ALLOWED IN FILENAME my dict.dny",
        "\aFIRST DICTIONARY ?", "END OF KEYBOARD INPUT", kClosingLine, ""},
       1,
       nullptr},
      {"an existing merged file not to be overwritten asks again for the merged name only",
       [](MergerFixture& run) {
         TwoInputs(run);
         // Must exist before the run, for the prompt to find it. Enter declines to overwrite it,
         // and the next Enter asks for another name, so old.dny has to come through with its bytes
         // unchanged and out.dny is the one new file.
         run.WriteFile("old.dny", "old\r\n");
       },
       Answers({"a.dny", "b.dny", "old.dny", "", "", "out.dny", "n", ""}),
       Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? old.dny", "FILE c:\\dicts\\old.dny ALREADY EXISTS",
             "OVERWRITE (N,y)?", "AGAIN (from merged dictionary) (n,Y)?",
             "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n"},
            Merged("out.dny")),
       0, "out.dny"},
      {"an existing merged file overwritten",
       [](MergerFixture& run) {
         TwoInputs(run);
         // Recorded with its old content first; the expected content is then replaced by the
         // merged words, since the user answers y. The capitals typed at the prompt still find
         // this file.
         run.WriteFile("out.dny", "old\r\n");
       },
       Answers({"a.dny", "b.dny", "OUT.DNY", "y", "n", ""}),
       Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? OUT.DNY", "FILE c:\\dicts\\out.dny ALREADY EXISTS",
             "OVERWRITE (N,y)? y", "ECHO NEW WORDS (n,Y)? n"},
            Merged("out.dny")),
       0, "out.dny"},
      {"the merged dictionary may not be an input under another spelling",
       TwoInputs,
       Answers({"a.dny", "b.dny", "..\\dicts\\B.dny", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? ..\\dicts\\B.dny", "\aDUPLICATE FILE NAME c:\\dicts\\b.dny",
        "AGAIN (from merged dictionary) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"nor an input through a hard link",
       [](MergerFixture& run) {
         TwoInputs(run);
         // The names differ and the file is the same, so comparing names could not find this
         // clash. Merging into it would mean writing to the first input. The message names the
         // link as typed and expanded, not a.dny.
         fs::create_hard_link(run.root / "dicts" / "a.dny", run.root / "dicts" / "hard.dny");
       },
       Answers({"a.dny", "b.dny", "hard.dny", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? hard.dny", "\aDUPLICATE FILE NAME c:\\dicts\\hard.dny",
        "AGAIN (from merged dictionary) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"nor an input through a symbolic link",
       [](MergerFixture& run) {
         TwoInputs(run);
         // The target is relative, so it is looked up from the link's own directory, dicts, where
         // b.dny lies. Here too the message gives the link's name.
         fs::create_symlink("b.dny", run.root / "dicts" / "soft.dny");
       },
       Answers({"a.dny", "b.dny", "soft.dny", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? soft.dny", "\aDUPLICATE FILE NAME c:\\dicts\\soft.dny",
        "AGAIN (from merged dictionary) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"an existing words.bak is refused for its extension after OVERWRITE",
       [](MergerFixture& run) {
         TwoInputs(run);
         // It has to exist for OVERWRITE to be asked at all. The y does not help against the
         // reserved extension, and the file must keep its bytes.
         run.WriteFile("words.bak", "old\r\n");
       },
       Answers({"a.dny", "b.dny", "words.bak", "y", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? words.bak", "FILE c:\\dicts\\words.bak ALREADY EXISTS",
        "OVERWRITE (N,y)? y", "EXTENSION .bak IS RESERVED",
        "\aAGAIN (from merged dictionary) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"a name under a directory tools.com is reserved from .com on",
       [](MergerFixture& run) {
         TwoInputs(run);
         // The final name ends in .dny, yet the refusal quotes everything from .com on, the
         // backslash and the file name included. What counts is thus the dot in the directory's
         // name. Nothing may be created inside it.
         fs::create_directory(run.root / "dicts" / "tools.com");
       },
       Answers({"a.dny", "b.dny", "tools.com\\out.dny", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? tools.com\\out.dny", "EXTENSION .com\\out.dny IS RESERVED",
        "\aAGAIN (from merged dictionary) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"a file without .dny inside a directory old.dny needs no warning",
       [](MergerFixture& run) {
         TwoInputs(run);
         // The converse of the case before: .dny in the directory's name is enough to spare
         // notes.txt the warning. The expected file is written with a slash, as the host gives the
         // path, while the transcript shows the backslash.
         fs::create_directory(run.root / "dicts" / "old.dny");
       },
       Answers({"a.dny", "b.dny", "old.dny\\notes.txt", "n", ""}),
       Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? old.dny\\notes.txt", "ECHO NEW WORDS (n,Y)? n"},
            Merged("old.dny\\notes.txt")),
       0, "old.dny/notes.txt"},
      {"a merged name without .dny is warned about and may be declined",
       TwoInputs,
       Answers({"a.dny", "b.dny", "out.txt", "n", "n"}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? out.txt", "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)? n",
        "AGAIN (from merged dictionary) (n,Y)? n", kClosingLine, ""},
       0,
       nullptr},
      {"the current directory named in full as the merged dictionary cannot be created",
       TwoInputs,
       Answers({"a.dny", "b.dny", "c:\\dicts", "", "n", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? c:\\dicts", "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)?",
        "ECHO NEW WORDS (n,Y)? n", "ACCESS TO c:\\dicts DENIED BY MS-DOS",
        "\aAGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       nullptr},
      {"a read-only merged file passes the prompts but cannot be created; its data stays",
       [](MergerFixture& run) {
         TwoInputs(run);
         // This sets the mode to owner read and nothing else. The file can still be read back for
         // the comparison afterwards, which must find the old word in it.
         fs::permissions(run.WriteFile("out.dny", "old\r\n"), fs::perms::owner_read);
       },
       Answers({"a.dny", "b.dny", "out.dny", "y", "n", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? out.dny", "FILE c:\\dicts\\out.dny ALREADY EXISTS",
        "OVERWRITE (N,y)? y", "ECHO NEW WORDS (n,Y)? n",
        "ACCESS TO c:\\dicts\\out.dny DENIED BY MS-DOS", "\aAGAIN (from beginning) (N,y)?",
        kClosingLine, ""},
       0,
       nullptr},
      {"a read-only input counts as existing",
       [](MergerFixture& run) {
         TwoInputs(run);
         // An input need only be readable. The owner's read permission stays, so that the program
         // and the comparison after the run can both open it.
         fs::permissions(run.root / "dicts" / "a.dny", fs::perms::owner_read);
       },
       Answers({"a.dny", "b.dny", "out.dny", "n", ""}),
       Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
             "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n"},
            Merged("out.dny")),
       0, "out.dny"},
      {"the console as the merged dictionary: no ECHO question, the words in the window, the "
       "name as typed",
       TwoInputs,
       Answers({"a.dny", "b.dny", "CON", "", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny", "NAME FOR MERGED DICTIONARY? CON",
        "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)?", "apple", "banana", "cherry", "date",
        "FILE CON READY", "CONTAINS 4 WORDS", "AGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       nullptr},
      {"nul as the merged dictionary exists, so OVERWRITE comes before the .dny warning",
       TwoInputs,
       Answers({"a.dny", "b.dny", "nul", "y", "", "", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny", "NAME FOR MERGED DICTIONARY? nul",
        "FILE nul ALREADY EXISTS", "OVERWRITE (N,y)? y", "WARNING: NOT A .DNY FILE",
        "ACCEPT (n,Y)?", "ECHO NEW WORDS (n,Y)?", "ADDING banana", "ADDING date", "FILE nul READY",
        "CONTAINS 4 WORDS", "AGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       nullptr},
      {"the printer exists but cannot be created",
       TwoInputs,
       Answers({"a.dny", "b.dny", "prn", "y", "", "n", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny", "NAME FOR MERGED DICTIONARY? prn",
        "FILE prn ALREADY EXISTS", "OVERWRITE (N,y)? y", "WARNING: NOT A .DNY FILE",
        "ACCEPT (n,Y)?", "ECHO NEW WORDS (n,Y)? n", "ACCESS TO prn DENIED BY MS-DOS",
        "\aAGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       nullptr},
      {"a merged name in a directory that does not exist, on another drive or under a file "
       "keeps its full path and cannot be created",
       TwoInputs,
       Answers({"a.dny", "b.dny", "nodir\\out.dny", "n", "y", "a.dny", "b.dny", "d:\\out.dny", "n",
                "y", "a.dny", "b.dny", "a.dny\\out.dny", "n", ""}),
       {"FIRST DICTIONARY ? a.dny",
        "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? nodir\\out.dny",
        "ECHO NEW WORDS (n,Y)? n",
        "ACCESS TO c:\\dicts\\nodir\\out.dny DENIED BY MS-DOS",
        "\aAGAIN (from beginning) (N,y)? y",
        "FIRST DICTIONARY ? a.dny",
        "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? d:\\out.dny",
        "ECHO NEW WORDS (n,Y)? n",
        "ACCESS TO d:\\out.dny DENIED BY MS-DOS",
        "\aAGAIN (from beginning) (N,y)? y",
        "FIRST DICTIONARY ? a.dny",
        "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? a.dny\\out.dny",
        "ECHO NEW WORDS (n,Y)? n",
        "ACCESS TO c:\\dicts\\a.dny\\out.dny DENIED BY MS-DOS",
        "\aAGAIN (from beginning) (N,y)?",
        kClosingLine,
        ""},
       0,
       nullptr},
      {"a merged file that appears after its prompt is kept on N to OVERWRITE",
       [](MergerFixture& run) {
         TwoInputs(run);
         // ECHO NEW WORDS is the last question before the merge, and by then the merged
         // dictionary's prompt has found no out.dny. A file written at this point is therefore one
         // that the user never agreed to replace.
         run.keyboard.beforeKey = [&run] {
           // The row under the cursor tells which question waits for the key. The hook may run for
           // more than one key of the answer, which does no harm, as it writes the same bytes each
           // time.
           if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS"))
             run.WriteFile("out.dny", "theirs\r\n");
         };
       },
       Answers({"a.dny", "b.dny", "out.dny", "n", "", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n", "Wait ...",
        "FILE c:\\dicts\\out.dny ALREADY EXISTS", "OVERWRITE (N,y)?",
        "AGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       "out.dny",
       "theirs\r\n"},
      {"a merged file that appears after its prompt is replaced on Y to OVERWRITE",
       [](MergerFixture& run) {
         TwoInputs(run);
         // The same late file as in the case above, but now the user answers y to the second
         // question, so the merged words must take the place of theirs.
         run.keyboard.beforeKey = [&run] {
           if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS"))
             run.WriteFile("out.dny", "theirs\r\n");
         };
       },
       Answers({"a.dny", "b.dny", "out.dny", "n", "y", ""}),
       {"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
        "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n", "Wait ...",
        "FILE c:\\dicts\\out.dny ALREADY EXISTS", "OVERWRITE (N,y)? y",
        "FILE c:\\dicts\\out.dny READY", "CONTAINS 4 WORDS", "AGAIN (from beginning) (N,y)?",
        kClosingLine, ""},
       0,
       "out.dny"},
      {"both inputs nul merge to an empty dictionary",
       TwoInputs,
       Answers({"nul", "", "c:\\dicts\\nul.dny", "out.dny", "n", ""}),
       {"FIRST DICTIONARY ? nul", "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)?",
        "SECOND DICTIONARY? c:\\dicts\\nul.dny", "NAME FOR MERGED DICTIONARY? out.dny",
        "ECHO NEW WORDS (n,Y)? n", "Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 0 WORDS",
        "AGAIN (from beginning) (N,y)?", kClosingLine, ""},
       0,
       "out.dny",
       ""},
  };
  return dialogues;
}

// Every regular file under C:\DICTS with its bytes.
std::map<std::string, std::string> Snapshot(const MergerFixture& run) {
  // The keys are paths relative to dicts, so a file in a subdirectory is told apart from one of
  // the same name above it, as in old.dny/notes.txt.
  std::map<std::string, std::string> files;
  for (auto& entry : fs::recursive_directory_iterator(run.root / "dicts")) {
    // Directories are passed over, so an empty one goes unnoticed here. The test follows symbolic
    // links, so a link to a file is listed under its own name with the bytes of its target.
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), run.root / "dicts").string();
    files[name] = run.ReadFile(name);
  }
  return files;
}

TEST(MergerCycle, Dialogues) {
  for (const Dialogue& dialogue : Dialogues()) {
    SCOPED_TRACE(dialogue.comment);
    MergerFixture run;
    dialogue.setUp(run);
    // Taken after the set-up and before the run: the files that must come through unchanged. The
    // merged file is then added or replaced in it, and the whole map is compared at the end, so
    // that a file too many, one too few or a changed byte shows up alike.
    std::map<std::string, std::string> expected = Snapshot(run);
    if (dialogue.mergedFile) expected[dialogue.mergedFile] = dialogue.mergedContent;

    EXPECT_EQ(run.RunProgram(dialogue.keys), dialogue.exitCode);
    EXPECT_EQ(run.AfterBanner(), dialogue.lines);
    // Only the merged file changed, and no temporary file is left behind,
    // neither there nor at the root of the drive.
    EXPECT_EQ(Snapshot(run), expected);
    // The map covers dicts alone, so the directory above it is listed separately, by name.
    std::vector<std::string> atRoot;
    for (auto& entry : fs::directory_iterator(run.root))
      atRoot.push_back(entry.path().filename().string());
    EXPECT_EQ(atRoot, std::vector<std::string>{"dicts"});
  }
}

// The transcript's observer with a look at each row as the cursor leaves
// it: `change` runs once, as soon as the merge has started, when its
// "Wait ..." line is written.
class WhenTheMergeStarts final : public ScreenObserver {
 public:
  // `run` must outlive this object, which keeps a reference to it, so declare the hook after the
  // fixture. Give it a name as well: a temporary would end with its statement and take itself off
  // the screen before the program runs.
  WhenTheMergeStarts(MergerFixture& run, std::function<void(MergerFixture&)> change)
      : run_(run), change_(std::move(change)) {
    // This takes the transcript's place as the screen's observer, which is why each call below is
    // passed on to it. A call not passed on would be lost to the transcript, and with it to the
    // expected lines.
    run.screen.SetObserver(this);
  }
  // Puts the transcript back, so that the screen is not left with a pointer to an object that has
  // ended.
  ~WhenTheMergeStarts() override { run_.screen.SetObserver(&run_.transcript); }
  // The screen holds this object's address, which a copy would not have; a copy's destructor would
  // also take the original off the screen.
  WhenTheMergeStarts(const WhenTheMergeStarts&) = delete;
  WhenTheMergeStarts& operator=(const WhenTheMergeStarts&) = delete;

  void ModeSet() override { run_.transcript.ModeSet(); }
  void WindowCleared() override { run_.transcript.WindowCleared(); }
  // The transcript gets the row first, so the line is recorded before the files change. "Wait ..."
  // is written when new words are not echoed, so a test with this hook must answer n to ECHO NEW
  // WORDS, or `change` never runs.
  void RowLeft(int row) override {
    run_.transcript.RowLeft(row);
    if (!done_ && run_.screen.RowText(row).starts_with("Wait ...")) {
      // Set before the call, so that a row left during `change`, or the "Wait ..." of a second
      // merge, cannot run it again.
      done_ = true;
      change_(run_);
    }
  }
  void Scrolled() override { run_.transcript.Scrolled(); }
  void Bell() override { run_.transcript.Bell(); }
  void Sync() override { run_.transcript.Sync(); }
  void Finish() override { run_.transcript.Finish(); }

 private:
  MergerFixture& run_;
  std::function<void(MergerFixture&)> change_;
  bool done_ = false;
};

// The standard library has no call for making a FIFO, so the shell does it. The name goes in
// single quotes and must not hold one itself. A failed ASSERT leaves this helper only, not the
// test that called it.
void MakeFifo(MergerFixture& run, const std::string& name) {
  const std::string command = "mkfifo '" + run.HostPath(name).string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// 12 bytes, a size that one of the cases below keeps on purpose while it changes the words.
constexpr char kOld[] = "old\r\nwords\r\n";
// Enter alone gives N, so nothing follows the question mark; kAskedYes is the same question with y
// typed.
const std::vector<std::string> kAsked = {"FILE c:\\dicts\\out.dny ALREADY EXISTS",
                                         "OVERWRITE (N,y)?"};
const std::vector<std::string> kAskedYes = {"FILE c:\\dicts\\out.dny ALREADY EXISTS",
                                            "OVERWRITE (N,y)? y"};
const std::vector<std::string> kReady = {"FILE c:\\dicts\\out.dny READY", "CONTAINS 4 WORDS",
                                         "AGAIN (from beginning) (N,y)?", kClosingLine, ""};
const std::vector<std::string> kDenied = {"ACCESS TO c:\\dicts\\out.dny DENIED BY MS-DOS",
                                          "\aAGAIN (from beginning) (N,y)?", kClosingLine, ""};
// After a no the merge ends without READY or a word count, and without a message of its own: the
// next line is already the AGAIN question.
const std::vector<std::string> kNotReplaced = {"AGAIN (from beginning) (N,y)?", kClosingLine, ""};

TEST(MergerCycle, TheMergedFileReplacesOnlyWhatItsPromptSaw) {
  // out.dny exists at its prompt and the user agrees to overwrite it; then,
  // once the merge has started, something happens to it. The lines after
  // "Wait ..." and what out.dny is afterwards.
  struct Case {
    const char* comment;
    // Runs inside the program's run, at the moment the "Wait ..." row is left.
    std::function<void(MergerFixture&)> change;
    std::vector<std::string> answers;  // typed after the merge started
    std::vector<std::string> lines;
    // Looks at the disk after the run, for what the transcript cannot show: whose bytes, which
    // permissions and what kind of file out.dny has.
    std::function<void(MergerFixture&)> check;
  };
  // Makes a check for the bytes that out.dny must hold. The status is that of the name itself,
  // without following a link, so a symbolic link to a file with the right bytes would fail. The
  // pointer is kept, not the text, so pass a literal or one of the constants above.
  const auto holds = [](const char* bytes) {
    return [bytes](MergerFixture& run) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.HostPath("out.dny"))));
      EXPECT_EQ(run.ReadFile("out.dny"), bytes);
    };
  };
  const auto later = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    return Join(std::move(a), b);
  };
  const Case cases[] = {
      {"written to by another program: kept on N",
       [](MergerFixture& run) { run.WriteFile("out.dny", "kiwi\r\nold\r\nwords\r\n"); },
       {""},
       later(kAsked, kNotReplaced),
       holds("kiwi\r\nold\r\nwords\r\n")},
      {"written to by another program: replaced on Y",
       [](MergerFixture& run) { run.WriteFile("out.dny", "kiwi\r\nold\r\nwords\r\n"); },
       {"y"},
       later(kAskedYes, kReady),
       holds(kMerged)},
      {"rewritten at the same size, with another time",
       [](MergerFixture& run) {
         // The new text has the 12 bytes of the old one, so the size cannot give the change away.
         // The time is read before the write and then set two seconds later, so that it differs
         // for certain, even if both writes fall within one tick of the file system's clock.
         const FileTime time = ModificationTime(run.HostPath("out.dny"));
         run.WriteFile("out.dny", "new\r\nwords\r\n");
         SetModificationTime(run.HostPath("out.dny"), {time.seconds + 2, time.nanoseconds});
       },
       {""},
       later(kAsked, kNotReplaced),
       holds("new\r\nwords\r\n")},
      {"only its entry changed: a mode set to what it was, a second link",
       [](MergerFixture& run) {
         // Neither step touches the bytes, the size or the time of modification. The permissions
         // are set to what they are, and the link adds a second name. The user's consent therefore
         // still holds, and no question may come.
         fs::permissions(run.HostPath("out.dny"),
                         fs::status(run.HostPath("out.dny")).permissions());
         fs::create_hard_link(run.HostPath("out.dny"), run.HostPath("other.lnk"));
       },
       {},
       kReady,
       [](MergerFixture& run) {
         // Both names stood for one file before the merge. If the merged words had been written
         // into that file, other.lnk would show them too; the old words there prove that a new
         // file took over the name.
         EXPECT_EQ(run.ReadFile("out.dny"), kMerged);
         // The other link keeps the file that was replaced.
         EXPECT_EQ(run.ReadFile("other.lnk"), kOld);
       }},
      {"other permissions, still writable: the merged file takes them",
       [](MergerFixture& run) {
         // Mode 0604, which a new file is unlikely to get by itself, so finding it afterwards
         // shows that it was taken over from the file replaced. The owner can still write, so this
         // is no reason for a refusal.
         fs::permissions(run.HostPath("out.dny"),
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
       },
       {},
       kReady,
       [](MergerFixture& run) {
         EXPECT_EQ(run.ReadFile("out.dny"), kMerged);
         EXPECT_EQ(fs::status(run.HostPath("out.dny")).permissions(),
                   fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
       }},
      {"made read-only: denied, as no answer could let it be replaced",
       [](MergerFixture& run) {
         // Takes away the write permissions and leaves the others, so the old words can still be
         // read for the check.
         fs::permissions(run.HostPath("out.dny"),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       {},
       kDenied,
       [](MergerFixture& run) {
         EXPECT_EQ(run.ReadFile("out.dny"), kOld);
         // Masks out the one bit of interest: 0 means that the merger has not made the file
         // writable again behind the user's back.
         EXPECT_EQ(fs::status(run.HostPath("out.dny")).permissions() & fs::perms::owner_write,
                   fs::perms::none);
       }},
      {"a FIFO in its place: never replaced",
       [](MergerFixture& run) {
         // The name has to be free first, as mkfifo fails on one that exists.
         fs::remove(run.HostPath("out.dny"));
         MakeFifo(run, "out.dny");
       },
       {},
       kDenied,
       [](MergerFixture& run) {
         // Looks at the kind of file and does not read it: opening a FIFO for reading waits until
         // someone opens it for writing, and the test would hang.
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(run.HostPath("out.dny"))));
       }},
      {"a directory in its place: never replaced",
       [](MergerFixture& run) {
         // A directory cannot be made under a name that a file still holds, so the file goes
         // first.
         fs::remove(run.HostPath("out.dny"));
         fs::create_directory(run.HostPath("out.dny"));
       },
       {},
       kDenied,
       [](MergerFixture& run) { EXPECT_TRUE(fs::is_directory(run.HostPath("out.dny"))); }},
      {"a symbolic link in its place: replaced as a name, its target untouched",
       [](MergerFixture& run) {
         // The target gets words of its own, so that a merge written through the link would show
         // in them. The link is relative and leads to target.txt beside it.
         run.WriteFile("target.txt", "theirs\r\n");
         fs::remove(run.HostPath("out.dny"));
         fs::create_symlink("target.txt", run.HostPath("out.dny"));
       },
       {"y"},
       later(kAskedYes, kReady),
       [](MergerFixture& run) {
         // Asked without following a link: out.dny itself must now be a plain file. The target's
         // unchanged bytes complete the proof that the name was replaced and not what it pointed
         // to.
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run.HostPath("out.dny"))));
         EXPECT_EQ(run.ReadFile("out.dny"), kMerged);
         EXPECT_EQ(run.ReadFile("target.txt"), "theirs\r\n");
       }},
      {"removed: nothing is replaced unseen, so nothing is asked",
       [](MergerFixture& run) { fs::remove(run.HostPath("out.dny")); },
       {},
       kReady,
       holds(kMerged)},
      {"written to again while OVERWRITE waits: asked again",
       [](MergerFixture& run) {
         // This first change brings up the question. The second one, made by the hook below, comes
         // while that question waits, so the y is given for a file that is no longer there in that
         // form.
         run.WriteFile("out.dny", "kiwi\r\nold\r\nwords\r\n");
         // Set only now, after the merge has started, so the OVERWRITE question of the earlier
         // prompt cannot set it off. `done` belongs to the lambda, which must be mutable to change
         // it.
         run.keyboard.beforeKey = [&run, done = false]() mutable {
           // Once only: a write at every key would change the file again under the second question
           // too, and an answer to that one could not settle the matter either.
           if (done || !run.screen.RowText(run.screen.CursorRow()).starts_with("OVERWRITE")) return;
           done = true;
           run.WriteFile("out.dny", "kiwi\r\nlime\r\nold\r\nwords\r\n");
         };
       },
       {"y", ""},
       later(later(kAskedYes, kAsked), kNotReplaced),
       holds("kiwi\r\nlime\r\nold\r\nwords\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    MergerFixture run;
    TwoInputs(run);
    // Written before the run, so that the prompt finds it and the y among the first answers is the
    // consent that the case then puts to the test.
    run.WriteFile("out.dny", kOld);
    const WhenTheMergeStarts hook(run, c.change);
    // Common to all cases: the three names, y to OVERWRITE and n to ECHO. The case's own answers
    // follow, then Enter for AGAIN. For "replaced on Y" that makes a.dny, b.dny, out.dny, y, n, y
    // and an empty answer.
    std::vector<std::string> keys = {"a.dny", "b.dny", "out.dny", "y", "n"};
    keys.insert(keys.end(), c.answers.begin(), c.answers.end());
    keys.push_back("");
    // The list is put together at run time, so the keys are joined here, each answer ended by a
    // carriage return for Enter.
    std::string typed;
    for (const std::string& key : keys) typed += key + "\r";
    EXPECT_EQ(run.RunProgram(typed), 0);
    const std::vector<std::string> lines = run.AfterBanner();
    const auto wait = std::find(lines.begin(), lines.end(), "Wait ...");
    // Must stop the test here: the next line starts one past the position found, which would be
    // beyond the end if there were no such line.
    ASSERT_NE(wait, lines.end());
    EXPECT_EQ(std::vector<std::string>(wait + 1, lines.end()), c.lines);
    c.check(run);
    // No temporary file is left behind.
    for (const std::string& name : run.Entries()) EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

// The other way round from the table: out.dny does not exist at its prompt, so the answers hold no
// y for it there. It appears once the merge has started, the program asks, and the y of this
// question makes it the file replaced, whose permissions, 0600, the merged one must take.
TEST(MergerCycle, AFileThatAppearsAndIsReplacedLendsItsPermissions) {
  MergerFixture run;
  TwoInputs(run);
  const WhenTheMergeStarts hook(run, [](MergerFixture& run) {
    run.WriteFile("out.dny", kOld);
    fs::permissions(run.HostPath("out.dny"), fs::perms::owner_read | fs::perms::owner_write);
  });
  EXPECT_EQ(run.RunProgram(Answers({"a.dny", "b.dny", "out.dny", "n", "y", ""})), 0);
  const std::vector<std::string> lines = run.AfterBanner();
  const auto wait = std::find(lines.begin(), lines.end(), "Wait ...");
  ASSERT_NE(wait, lines.end());
  EXPECT_EQ(std::vector<std::string>(wait + 1, lines.end()), Join(kAskedYes, kReady));
  EXPECT_EQ(run.ReadFile("out.dny"), kMerged);
  EXPECT_EQ(fs::status(run.HostPath("out.dny")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // The complete list of names in dicts, so a temporary file left behind would show here.
  EXPECT_EQ(run.Entries(), (std::vector<std::string>{"a.dny", "b.dny", "out.dny"}));
}

// The user has agreed to overwrite sub\out.dny, and then its whole directory is removed. Nothing
// is left to replace and nowhere to put the merged words, so the merge must end in the denial and
// come back to the AGAIN question.
TEST(MergerCycle, AMergedFileWhoseDirectoryGoesDuringTheMergeIsDenied) {
  MergerFixture run;
  TwoInputs(run);
  run.WriteFile("sub/out.dny", kOld);
  const WhenTheMergeStarts hook(run,
                                [](MergerFixture& run) { fs::remove_all(run.HostPath("sub")); });
  EXPECT_EQ(run.RunProgram(Answers({"a.dny", "b.dny", "sub\\out.dny", "y", "n", ""})), 0);
  const std::vector<std::string> lines = run.AfterBanner();
  // Four lines are taken from the end below, and with fewer the range would begin before the list
  // does.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"ACCESS TO c:\\dicts\\sub\\out.dny DENIED BY MS-DOS",
                                      "\aAGAIN (from beginning) (N,y)?", kClosingLine, ""}));
  // The directory must not have been made anew for the merged file's sake, and no temporary file
  // may be left beside it.
  EXPECT_EQ(run.Entries(), (std::vector<std::string>{"a.dny", "b.dny"}));
}

// Cutting the file makes the merge stop at a word out of order. The dictionary itself was in order
// when it was named, so the message has to blame the change and not the words. The second case
// guards against the opposite mistake, a change that does not touch the words.
TEST(MergerCycle, AnInputChangedDuringTheMergeIsTheCauseOfTheFaultItLedTo) {
  // The first input cut in the middle of its last line, and only its entry
  // changed: a time of access set, a mode set to what it was, a second link.
  struct Case {
    const char* comment;
    std::function<void(MergerFixture&)> change;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"cut in the middle of a line: vr would precede vrhmvim",
       [](MergerFixture& run) { fs::resize_file(run.HostPath("a.dny"), 18); },
       {"FATAL ERROR: c:\\dicts\\a.dny CHANGED DURING THE MERGE",
        "\aFILE c:\\dicts\\out.dny DISCARDED, WORDJOIN ABORTED", ""}},
      {"its entry changed, not its words",
       [](MergerFixture& run) {
         // Setting the permissions to what they are and adding a link leave the size, the words
         // and the time of modification alone, so this merge must end as any other.
         fs::permissions(run.HostPath("a.dny"), fs::status(run.HostPath("a.dny")).permissions());
         fs::create_hard_link(run.HostPath("a.dny"), run.HostPath("a.lnk"));
       },
       {"FILE c:\\dicts\\out.dny READY", "CONTAINS 4 WORDS", "AGAIN (from beginning) (N,y)?",
        kClosingLine, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    MergerFixture run;
    // Cut at 18 bytes, this keeps apple with its line end (7), vrhmvim with its own (9, so 16) and
    // the first two letters of vrxyz. The last line then reads vr, which sorts before vrhmvim.
    run.WriteFile("a.dny", "apple\r\nvrhmvim\r\nvrxyz\r\n");
    run.WriteFile("b.dny", "banana\r\n");
    const WhenTheMergeStarts hook(run, c.change);
    // The exit code is 0 in both cases, even for the aborted merge. There the last answer is never
    // asked for, since the program ends before the AGAIN question.
    EXPECT_EQ(run.RunProgram(Answers({"a.dny", "b.dny", "out.dny", "n", ""})), 0);
    const std::vector<std::string> lines = run.AfterBanner();
    const auto wait = std::find(lines.begin(), lines.end(), "Wait ...");
    ASSERT_NE(wait, lines.end());
    EXPECT_EQ(std::vector<std::string>(wait + 1, lines.end()), c.lines);
  }
}

// What one of the merger's prompts does with a name that names a device.
enum class Takes {
  kRefused,   // "DEVICE {typed} IS NOT ACCEPTABLE HERE", and the prompt again
  kNotFound,  // "FILE {shown} NOT FOUND or IS PROTECTED", and the directory offer
  kAccepted,  // the name accepted; an input reads as empty
  kTaken,     // as the merged dictionary: "FILE {shown} ALREADY EXISTS", OVERWRITE
};

// 13 names at 3 prompts make 39 runs. Each types the answers that lead to the prompt, then the
// name, and then nothing more, so the transcript ends at whatever question the name led to.
TEST(MergerCycle, ADeviceIsRefusedByItsNameAloneAndElseTestedAsTheFileItWouldBe) {
  struct Case {
    const char* typed;
    // A bare device name is shown as it was typed, capitals included. A name with a directory, a
    // drive or an extension is treated as a path: made full and put in small letters, so that
    // CON.DNY becomes c:\dicts\con.dny.
    const char* shown;  // as the messages name it
    Takes input;        // as either input dictionary
    Takes merged;       // as the merged dictionary, which may be any device
  };
  const Case cases[] = {
      // A device's bare name, in any case, is refused as an input; only NUL
      // is taken, as the null device. The console is never there to be
      // overwritten: it shows the merged words.
      {"con", "con", Takes::kRefused, Takes::kAccepted},
      {"Prn", "Prn", Takes::kRefused, Takes::kTaken},
      {"aux", "aux", Takes::kRefused, Takes::kTaken},
      {"nul", "nul", Takes::kAccepted, Takes::kTaken},
      // The console cannot be read, whatever its extension or directory.
      {"CON.DNY", "c:\\dicts\\con.dny", Takes::kNotFound, Takes::kTaken},
      {"c:\\dicts\\con", "c:\\dicts\\con", Takes::kNotFound, Takes::kTaken},
      // The printer, the ports and the clock read as empty.
      {"prn.dny", "c:\\dicts\\prn.dny", Takes::kAccepted, Takes::kTaken},
      {"C:\\CLOCK$", "c:\\clock$", Takes::kAccepted, Takes::kTaken},
      {"Lpt3.txt", "c:\\dicts\\lpt3.txt", Takes::kAccepted, Takes::kTaken},
      // NUL with any extension or directory is the null device everywhere.
      {"nul.dny", "c:\\dicts\\nul.dny", Takes::kAccepted, Takes::kTaken},
      {"c:\\NUL", "c:\\nul", Takes::kAccepted, Takes::kTaken},
      // A device needs a directory that exists, on a drive that exists.
      {"A:NUL", "a:\\nul", Takes::kNotFound, Takes::kAccepted},
      {"nodir\\com1.dny", "c:\\dicts\\nodir\\com1.dny", Takes::kNotFound, Takes::kAccepted},
  };
  // Each prompt: the answers that lead to it, and the question that an
  // accepted name with ".dny" leads to.
  const struct Prompt {
    const char* prompt;
    // Both names end in .dny and exist, so they raise no question of their own, and one answer
    // each is enough.
    std::string before;
    // A pointer to one of the two Takes members, so that one loop serves all prompts: the two
    // input prompts read the column `input`, the third one `merged`.
    Takes Case::*takes;
    // Counts only for an accepted name that holds .dny, since without it the warning comes first
    // and the keys end there.
    const char* next;
  } prompts[] = {
      {"FIRST DICTIONARY ", "", &Case::input, "SECOND DICTIONARY?"},
      {"SECOND DICTIONARY", Answers({"a.dny"}), &Case::input, "NAME FOR MERGED DICTIONARY?"},
      {"NAME FOR MERGED DICTIONARY", Answers({"a.dny", "b.dny"}), &Case::merged,
       "ECHO NEW WORDS (n,Y)?"},
  };
  const std::vector<std::string> end = {"END OF KEYBOARD INPUT", kClosingLine, ""};
  for (const Case& c : cases) {
    for (const Prompt& p : prompts) {
      SCOPED_TRACE(std::string(p.prompt) + "<- " + c.typed);
      MergerFixture run;
      TwoInputs(run);
      const std::string shown = c.shown;
      const std::string prompt = std::string(p.prompt) + "?";
      // The row with the typed name on it, used twice: as the first expected line and as the place
      // where the comparison starts.
      std::vector<std::string> expected = {prompt + " " + c.typed};
      switch (c.*p.takes) {
        // A refusal comes back to the same prompt without a question. The bell rings after the
        // message and so stands before the repeated prompt.
        case Takes::kRefused:
          expected.push_back("DEVICE " + std::string(c.typed) + " IS NOT ACCEPTABLE HERE");
          expected.push_back("\a" + prompt);
          break;
        // Here the bell comes before the message, and the program offers the directory instead of
        // going straight back to the prompt.
        case Takes::kNotFound:
          expected.push_back("\aFILE " + shown + " NOT FOUND or IS PROTECTED");
          expected.push_back("DIRECTORY (N,y)?");
          break;
        case Takes::kAccepted:
          // The warning depends on .dny anywhere in the shown name: nul is warned about, while
          // c:\dicts\nul.dny goes straight on to the prompt's next question.
          if (shown.find(".dny") == std::string::npos) {
            expected.push_back("WARNING: NOT A .DNY FILE");
            expected.push_back("ACCEPT (n,Y)?");
          } else {
            expected.push_back(p.next);
          }
          break;
        // The question of overwriting comes before the warning about .dny, so it is the same for
        // names with and without that extension.
        case Takes::kTaken:
          expected.push_back("FILE " + shown + " ALREADY EXISTS");
          expected.push_back("OVERWRITE (N,y)?");
          break;
      }
      expected.insert(expected.end(), end.begin(), end.end());
      // The keys run out at a question in every one of these runs, hence exit code 1 throughout.
      EXPECT_EQ(run.RunProgram(p.before + Answers({c.typed})), 1);
      const std::vector<std::string> lines = run.AfterBanner();
      // Skips the prompts that only led here. If the row is missing, the range is empty and the
      // comparison below fails, so no separate test of the position is needed.
      const auto at = std::find(lines.begin(), lines.end(), expected.front());
      EXPECT_EQ(std::vector<std::string>(at, lines.end()), expected);
      // Nothing was made on the disk.
      EXPECT_EQ(run.Entries(), (std::vector<std::string>{"a.dny", "b.dny"}));
    }
  }
}

// The answers up to n run the first merge, and the y that follows asks for another. The second
// cycle takes its three names from kUp alone, then y to OVERWRITE, as out.dny now exists, n to
// ECHO and Enter to leave.
TEST(MergerCycle, AgainClearsTheWindowAndOffersTheNamesOfTheLastCycle) {
  MergerFixture run;
  TwoInputs(run);
  EXPECT_EQ(
      run.RunProgram(Answers({"a.dny", "b.dny", "out.dny", "n", "y", kUp, kUp, kUp, "y", "n", ""})),
      0);
  EXPECT_EQ(
      run.AfterBanner(),
      Join({"FIRST DICTIONARY ? a.dny", "SECOND DICTIONARY? b.dny",
            "NAME FOR MERGED DICTIONARY? out.dny", "ECHO NEW WORDS (n,Y)? n", "Wait ...",
            "FILE c:\\dicts\\out.dny READY", "CONTAINS 4 WORDS", "AGAIN (from beginning) (N,y)? y",
            // The inputs are offered as accepted, the merged name as typed.
            "FIRST DICTIONARY ? c:\\dicts\\a.dny", "SECOND DICTIONARY? c:\\dicts\\b.dny",
            "NAME FOR MERGED DICTIONARY? out.dny", "FILE c:\\dicts\\out.dny ALREADY EXISTS",
            "OVERWRITE (N,y)? y", "ECHO NEW WORDS (n,Y)? n"},
           Merged("out.dny")));
  // The banner stays; the window starts afresh with the second cycle.
  EXPECT_EQ(run.screen.RowText(0).substr(0, 24), "WORDlist JOINer, Ver 1.6");
  // Row 3 is where the window begins, below the banner. The second cycle's first prompt stands
  // there because the window was cleared; otherwise it would have followed the lines of the first
  // cycle.
  EXPECT_EQ(run.screen.RowText(3), "FIRST DICTIONARY ? c:\\dicts\\a.dny");
  EXPECT_EQ(run.ReadFile("out.dny"), kMerged);
}

TEST(MergerCycle, AMissingInputOffersTheDirectoryWithTheLastAnswerAsMask) {
  MergerFixture run;
  TwoInputs(run);
  // The refused answer a*.dny is the recall text when missing.dny is typed,
  // and so the mask the lister offers.
  EXPECT_EQ(run.RunProgram(Answers({"a*.dny", "missing.dny", "y", kUp, "0", "n"})), 0);
  std::vector<std::string> lines = run.AfterBanner();
  // Seven lines are needed, since the checks below read the first six and then the one with index
  // 6.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{
                "FIRST DICTIONARY ? a*.dny", "CHARACTER * NOT ALLOWED IN FILENAME a*.dny",
                "\aFIRST DICTIONARY ? missing.dny",
                "\aFILE c:\\dicts\\missing.dny NOT FOUND or IS PROTECTED", "DIRECTORY (N,y)? y",
                "Enter a directory mask, e.g. *.* (Enter 0 to exit directory)"}));
  // The Up arrow at the lister's own prompt brings back the refused first answer, not missing.dny,
  // which was typed after it.
  EXPECT_EQ(lines[6], "? a*.dny");
  // The mask is shown to work by what is listed: a.dny fits a*.dny and b.dny does not, though both
  // are in the directory. The names are sought in the whole output, as the layout of the listing
  // is not at issue here.
  EXPECT_NE(run.output.find("A.DNY"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("B.DNY"), std::string::npos) << run.output;
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"AGAIN (from beginning) (n,Y)? n", kClosingLine, ""}));
}

// Needs no input files: a missing name is enough to be offered the directory, and 0 leaves the
// lister again.
TEST(MergerCycle, TheListerMarksItsPromptInTheMergersAlertColours) {
  MergerFixture run;
  EXPECT_EQ(run.RunProgram(Answers({"missing.dny", "y", "0", "n"})), 0);
  // "Enter 0 " black on green, the rest of the row yellow on black.
  EXPECT_EQ(run.AttributeOf("Enter 0 "), 0x20);
  EXPECT_EQ(run.AttributeOf("to exit directory)"), 0x0E);
}

}  // namespace
}  // namespace wordkit::testing
