#include "merger/merge_dictionaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/stream.h"
#include "terminal/transcript_output.h"
#include "tests/console_fixture.h"
#include "tests/merger_fixture.h"
#include "tests/string_streams.h"

namespace wordkit::merger {

// A fault as a failing test shows it.
void PrintTo(const MergeFault& fault, std::ostream* out) {
  *out << "fault " << static_cast<int>(fault.kind) << " at \"" << fault.word << "\" of input "
       << static_cast<int>(fault.input) << ", previous \"" << fault.previousWord << "\", character "
       << static_cast<int>(fault.badCharacter);
}

namespace {

using testing::Answers;
using testing::ConsoleFixture;
using testing::DictionaryText;
using testing::kClosingLine;
using testing::MergerFixture;

// What out.dny holds before a merge. No case merges to this text, so finding it afterwards proves
// that the file was left alone.
constexpr char kOldFile[] = "old\r\n";
// The bell stands at the front because it rings after the fault's last line has ended, so the
// transcript shows it at the start of the next one.
const std::string kDiscarded = "\aFILE c:\\dicts\\out.dny DISCARDED, WORDJOIN ABORTED";

// first.dny and second.dny merged into an existing out.dny.
struct MergeCase {
  // Handed to SCOPED_TRACE, so a failing row of the table names itself.
  const char* comment;
  std::string first;
  std::string second;
  // Also decides the first line expected: without echo the program says "Wait ...", with echo that
  // line is absent.
  bool echo;
  // What the merge writes after the ECHO question.
  std::vector<std::string> lines;
  // The merged file; none for a fatal fault, which must leave the old
  // out.dny as it was.
  std::optional<std::string> merged = std::nullopt;
};

const std::vector<MergeCase>& MergeCases() {
  static const std::vector<MergeCase> cases = {
      {"a word in both inputs is written once, and not echoed",
       "apple\r\ncherry\r\n",
       "cherry\r\n",
       true,
       {"FILE c:\\dicts\\out.dny READY", "CONTAINS 2 WORDS"},
       "apple\r\ncherry\r\n"},
      {"twice in the second and once in the first: once, without a message",
       "cherry\r\n",
       "cherry\r\ncherry\r\n",
       true,
       {"FILE c:\\dicts\\out.dny READY", "CONTAINS 1 WORDS"},
       "cherry\r\n"},
      {"twice in the second but not in the first is fatal",
       "apple\r\n",
       "cherry\r\ncherry\r\n",
       true,
       {"ADDING cherry", "FATAL ALPHABETICAL ORDER ERROR: WORD cherry PRECEEDS cherry"}},
      {"twice in the first is fatal",
       "apple\r\napple\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS apple"}},
      // The same with words behind, so that the clean-word path, which
      // needs a line's 18 bytes in the buffer, takes the repeated word.
      {"a clean word twice in the first, with words behind it, is fatal",
       "apple\r\napple\r\nbanana\r\ncherry\r\ndate\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS apple"}},
      {"a clean word twice in the second, with words behind it and no echo, is fatal",
       "",
       "apple\r\napple\r\nbanana\r\ncherry\r\ndate\r\n",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS apple"}},
      {"the order message names all sixteen letters of both words",
       "abcdefghijklmnop\r\nabcdefghijklmnoa\r\nzzzzzzzzzzzzzzzz\r\n",
       "",
       false,
       {"Wait ...",
        "FATAL ALPHABETICAL ORDER ERROR: WORD abcdefghijklmnoa PRECEEDS abcdefghijklmnop"}},
      {"an empty line inside an input",
       "apple\r\n\r\nbanana\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD  PRECEEDS apple"}},
      {"an extra empty line at the end of the second",
       "apple\r\n",
       "banana\r\n\r\n",
       true,
       {"ADDING banana", "FATAL ALPHABETICAL ORDER ERROR: WORD  PRECEEDS banana"}},
      {"a blank first line is an empty word, not after the empty start",
       "   \r\napple\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD  PRECEEDS"}},
      {"a leading blank on the first word fails the letter test",
       " apple\r\n",
       "",
       false,
       {"Wait ...", "FATAL ERROR: WORD  apple INCLUDES CHARACTER"}},
      {"a leading blank later fails the order test",
       "apple\r\n banana\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD  banana PRECEEDS apple"}},
      {"a digit",
       "apple\r\nb2b\r\n",
       "",
       false,
       {"Wait ...", "FATAL ERROR: WORD b2b INCLUDES CHARACTER 2"}},
      {"a hyphen",
       "",
       "x-ray\r\n",
       false,
       {"Wait ...", "FATAL ERROR: WORD x-ray INCLUDES CHARACTER -"}},
      {"an apostrophe, named as the first bad character",
       "",
       "it's\r\n",
       false,
       {"Wait ...", "FATAL ERROR: WORD it's INCLUDES CHARACTER '"}},
      {"a byte of 128 and above (130 is e acute)",
       "caf\x82\r\n",
       "",
       false,
       {"Wait ...", "FATAL ERROR: WORD caf\u00e9 INCLUDES CHARACTER \u00e9"}},
      {"capitals are written in small letters",
       "Apple\r\nBANANA\r\n",
       "Cherry\r\n",
       true,
       {"ADDING cherry", "FILE c:\\dicts\\out.dny READY", "CONTAINS 3 WORDS"},
       "apple\r\nbanana\r\ncherry\r\n"},
      {"capitals and faults past the first eight letters of a word",
       "ABCDEFGHIJKLMNOP\r\nabcdefghZz\r\nabcdefgzzzz\x82\r\n",
       "",
       false,
       {"Wait ...", "FATAL ERROR: WORD abcdefgzzzz\u00e9 INCLUDES CHARACTER \u00e9"}},
      {"a byte of 128 and above among the first eight letters",
       "abc\x82"
       "defghij\r\n",
       "",
       false,
       {"Wait ...", "FATAL ERROR: WORD abc\u00e9defghij INCLUDES CHARACTER \u00e9"}},
      {"long capitalised words are lowered whole",
       "ABCDEFGHIJKLMNOP\r\nQRSTUVWXYZ\r\n",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 2 WORDS"},
       "abcdefghijklmnop\r\nqrstuvwxyz\r\n"},
      {"Apple in the first and apple in the second differ as read and clash when written",
       "Apple\r\n",
       "apple\r\n",
       true,
       {"FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS apple"}},
      {"a 17-letter word is left out silently; the next is tested against the one before it",
       "abc\r\nabcdefghijklmnopq\r\nabcd\r\n",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 2 WORDS"},
       "abc\r\nabcd\r\n"},
      {"a 16-letter word is kept",
       "abcdefghijklmnop\r\n",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 1 WORDS"},
       "abcdefghijklmnop\r\n"},
      {"a long word out of order is still fatal",
       "zoo\r\nabcdefghijklmnopq\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD abcdefghijklmnopq PRECEEDS zoo"}},
      // A word is tested for its order, then its length, then its letters.
      {"a long word in order is left out before its digit is seen",
       "abc\r\nabc1defghijklmnopq\r\nabd\r\n",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 2 WORDS"},
       "abc\r\nabd\r\n"},
      {"the same long word out of order is the order error, not its digit",
       "abd\r\nabc1defghijklmnopq\r\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD abc1defghijklmnopq PRECEEDS abd"}},
      {"LF line ends, as in a Unix word list, end lines as CR LF does; the merged file has CR LF",
       "apple\nbanana\ncherry\n",
       "banana\nkiwi\n",
       true,
       {"ADDING kiwi", "FILE c:\\dicts\\out.dny READY", "CONTAINS 4 WORDS"},
       "apple\r\nbanana\r\ncherry\r\nkiwi\r\n"},
      {"CR LF, LF and CR mixed in one input",
       "ab\ncd\r\nef\rgh",
       "cd\nzz\r",
       true,
       {"ADDING zz", "FILE c:\\dicts\\out.dny READY", "CONTAINS 5 WORDS"},
       "ab\r\ncd\r\nef\r\ngh\r\nzz\r\n"},
      {"an extra LF at the end of an LF file is an empty line",
       "apple\n\n",
       "",
       false,
       {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD  PRECEEDS apple"}},
      {"a long LF line is cut and its rest skipped up to the LF",
       std::string(300, 'q') + "\nzebra\n",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 1 WORDS"},
       "zebra\r\n"},
      {"Ctrl-Z ends a file; a last line without a line end is read",
       "apple\r\n\x1azebra\r\n",
       "banana\r\ncherry",
       true,
       {"ADDING banana", "ADDING cherry", "FILE c:\\dicts\\out.dny READY", "CONTAINS 3 WORDS"},
       "apple\r\nbanana\r\ncherry\r\n"},
      {"trailing blanks and control characters are trimmed",
       "apple \t\x01\r\n",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 1 WORDS"},
       "apple\r\n"},
      {"every word from the second is echoed once, between and after the first's words",
       "b\r\nd\r\n",
       "a\r\nc\r\ne\r\nf\r\n",
       true,
       {"ADDING a", "ADDING c", "ADDING e", "ADDING f", "FILE c:\\dicts\\out.dny READY",
        "CONTAINS 6 WORDS"},
       "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
      {"two empty inputs",
       "",
       "",
       false,
       {"Wait ...", "FILE c:\\dicts\\out.dny READY", "CONTAINS 0 WORDS"},
       ""},
  };
  return cases;
}

// Runs the merge of `c` into an existing out.dny and checks the whole
// transcript, the exit code and what the directory holds afterwards.
void ExpectMerge(const MergeCase& c) {
  MergerFixture run;
  run.WriteFile("first.dny", c.first);
  run.WriteFile("second.dny", c.second);
  run.WriteFile("out.dny", kOldFile);
  const char* echo = c.echo ? "y" : "n";

  EXPECT_EQ(run.RunProgram(Answers({"first.dny", "second.dny", "out.dny", "y", echo, ""})), 0);
  std::vector<std::string> expected = {"FIRST DICTIONARY ? first.dny",
                                       "SECOND DICTIONARY? second.dny",
                                       "NAME FOR MERGED DICTIONARY? out.dny",
                                       "FILE c:\\dicts\\out.dny ALREADY EXISTS",
                                       "OVERWRITE (N,y)? y",
                                       std::string("ECHO NEW WORDS (n,Y)? ") + echo};
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  if (c.merged) {
    expected.insert(expected.end(), {"AGAIN (from beginning) (N,y)?", kClosingLine, ""});
  } else {
    // The bell follows the fault's message; no closing line.
    expected.insert(expected.end(), {kDiscarded, ""});
  }
  EXPECT_EQ(run.AfterBanner(), expected);
  EXPECT_EQ(run.ReadFile("out.dny"), c.merged.value_or(kOldFile));
  EXPECT_EQ(run.Entries(), (std::vector<std::string>{"first.dny", "out.dny", "second.dny"}));
}

TEST(MergeDictionaries, EdgeCases) {
  for (const MergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.comment);
    ExpectMerge(c);
  }
}

// Nearly every line of a dictionary is a clean word, and the merge takes
// such words in runs that are not held against the word written before
// them one by one. Two inputs that interleave, each a little more than one
// buffer long: line n of the first holds the five letters that count n
// from "aaaaa", line n of the second the same letters and "mm", which sort
// between the first's lines n and n + 1. One line of one input repeats the
// word before it, or two neighbouring lines are swapped; wherever that line
// lies, the merge stops at it.
std::string InterleavedWord(MergeInput input, std::size_t line) {
  std::string word(5, 'a');
  for (std::size_t at = 5; at-- > 0; line /= 26) word[at] = static_cast<char>('a' + line % 26);
  return input == MergeInput::kFirst ? word : word + "mm";
}

// Lines of 7 and 9 bytes: neither fills a buffer with whole lines, and each
// input reaches its buffer's end while the other is far from its own. The
// line whose bytes lie on both sides of an input's first buffer end:
constexpr std::size_t kFirstStraddlingLine = kMergeBufferSize / 7;
constexpr std::size_t kSecondStraddlingLine = kMergeBufferSize / 9;
static_assert(kMergeBufferSize % 7 != 0 && kMergeBufferSize % 9 != 0);
// Enough lines after them for the runs to start again.
constexpr std::size_t kInputLines = kFirstStraddlingLine + 700;

TEST(MergeDictionaries, AWordNotAfterTheOneBeforeItIsFatalWhereverTheFastPathMeetsIt) {
  constexpr MergeInput kFirst = MergeInput::kFirst;
  constexpr MergeInput kSecond = MergeInput::kSecond;
  struct Case {
    const char* comment;
    MergeInput input;
    // Lines `line` - 1 and `line` swapped, else `line` repeating the word
    // before it.
    bool swapped;
    std::size_t line;
  };
  const Case cases[] = {
      // The first line of an input is read before its buffer is filled, by
      // the rules; the second is the first clean word, the first that the
      // fast path takes, and is written word by word.
      {"a repeat in the first clean word of the first input", kFirst, false, 1},
      {"a swap in the first clean word of the first input", kFirst, true, 1},
      {"a repeat in the first clean word of the second input", kSecond, false, 1},
      {"a swap in the first clean word of the second input", kSecond, true, 1},
      // Once both current words are clean, runs take the lines that follow.
      {"a repeat in the first line a run takes from the first input", kFirst, false, 2},
      {"a swap in the first line a run takes from the first input", kFirst, true, 2},
      {"a repeat in the first line a run takes from the second input", kSecond, false, 2},
      {"a swap in the first line a run takes from the second input", kSecond, true, 2},
      // Read across the end of the buffer, by the rules.
      {"a repeat in the line across the first input's buffer end", kFirst, false,
       kFirstStraddlingLine},
      {"a swap in the line across the first input's buffer end", kFirst, true,
       kFirstStraddlingLine},
      {"a repeat in the line across the second input's buffer end", kSecond, false,
       kSecondStraddlingLine},
      {"a swap in the line across the second input's buffer end", kSecond, true,
       kSecondStraddlingLine},
      // Half way through a run of clean words, far from every buffer's end.
      {"a repeat deep inside a run, in the first input", kFirst, false, 1009},
      {"a swap deep inside a run, in the first input", kFirst, true, 1009},
      {"a repeat deep inside a run, in the second input", kSecond, false, 1009},
      {"a swap deep inside a run, in the second input", kSecond, true, 1009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (std::size_t line = 0; line < kInputLines; ++line) {
      first.push_back(InterleavedWord(kFirst, line));
      second.push_back(InterleavedWord(kSecond, line));
    }
    std::vector<std::string>& changed = c.input == kFirst ? first : second;
    const std::string before = changed[c.line - 1];
    const std::string at = changed[c.line];
    // Either way the word of line - 1 comes once more where it is no longer
    // after the word written last: itself when repeated, the word moved in
    // front of it when swapped.
    if (c.swapped) {
      std::swap(changed[c.line - 1], changed[c.line]);
    } else {
      changed[c.line] = before;
    }
    const std::string previous = c.swapped ? at : before;
    ExpectMerge(
        {c.comment,
         DictionaryText(first),
         DictionaryText(second),
         false,
         {"Wait ...", "FATAL ALPHABETICAL ORDER ERROR: WORD " + before + " PRECEEDS " + previous}});
  }
}

// With a device there is no file to discard, so the last message is only ABORTED, without the FILE
// ... DISCARDED part that a disk file gets.
TEST(MergeDictionaries, AFaultWithADeviceAsOutputDiscardsNothing) {
  struct Case {
    const char* comment;
    const char* merged;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"the console: the words so far in the window, ABORTED on a line of its own",
       "con",
       {"NAME FOR MERGED DICTIONARY? con", "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)? y", "apple",
        "FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS apple", "\aWORDJOIN ABORTED", ""}},
      {"the null device",
       "nul",
       {"NAME FOR MERGED DICTIONARY? nul", "FILE nul ALREADY EXISTS", "OVERWRITE (N,y)? y",
        "WARNING: NOT A .DNY FILE", "ACCEPT (n,Y)?", "ECHO NEW WORDS (n,Y)? n", "Wait ...",
        "FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS apple", "\aWORDJOIN ABORTED", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    MergerFixture run;
    run.WriteFile("first.dny", "apple\r\napple\r\n");
    run.WriteFile("second.dny", "");
    // One list of answers serves both rows. For "con" the "y" accepts the name without .DNY, and
    // as no ECHO question follows, the rest stays unused. For "nul" the "y" overwrites, the empty
    // answer takes the default Y of ACCEPT, and "n" declines the echo.
    EXPECT_EQ(run.RunProgram(Answers({"first.dny", "second.dny", c.merged, "y", "", "n"})), 0);
    std::vector<std::string> lines = run.AfterBanner();
    // The erase below needs two lines to remove; with fewer, begin() + 2 would be past the end.
    ASSERT_GE(lines.size(), 2u);
    // Drops the two input prompts, which are the same for both rows.
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, c.lines);
    // Neither a file named after the device nor one in progress may appear in the directory.
    EXPECT_EQ(run.Entries(), (std::vector<std::string>{"first.dny", "second.dny"}));
  }
}

// The prompt has already accepted the file, so its absence shows only when the merge opens it.
// That ends the program with the system's error number, unlike a fault in the words, which ends it
// with 0.
TEST(MergeDictionaries, AnInputThatVanishesAfterItsPromptIsARunTimeError) {
  MergerFixture run;
  run.WriteFile("first.dny", "apple\r\n");
  run.WriteFile("second.dny", "banana\r\n");
  run.WriteFile("out.dny", kOldFile);
  // The second dictionary goes while the ECHO question waits.
  run.keyboard.beforeKey = [&run] {
    // The row under the cursor tells which question is waiting. The hook may run again at the same
    // question; that does no harm, as removing a file that is already gone only returns false.
    if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS"))
      std::filesystem::remove(run.HostPath("second.dny"));
  };
  EXPECT_EQ(run.RunProgram(Answers({"first.dny", "second.dny", "out.dny", "y", "n"})), ENOENT);
  std::vector<std::string> lines = run.AfterBanner();
  ASSERT_GE(lines.size(), 2u);
  // The list ends with an empty string, so the message is the last but one.
  EXPECT_EQ(lines[lines.size() - 2],
            "RUN-TIME ERROR 2 (No such file or directory) ON FILE c:\\dicts\\second.dny");
  EXPECT_EQ(run.ReadFile("out.dny"), kOldFile);
  // The second dictionary is gone, as the hook removed it, and no merged file in progress is left
  // beside out.dny.
  EXPECT_EQ(run.Entries(), (std::vector<std::string>{"first.dny", "out.dny"}));
}

// A name is bound to its file when it is typed. If it were looked up again when the merge starts,
// the alias would lead to the new file and "zebra" would be merged in place of "apple".
TEST(MergeDictionaries, TheFilesTypedAreTheFilesMergedWhateverAppearsMeanwhile) {
  MergerFixture run;
  run.WriteFile("english-words-b.dny", "apple\r\n");
  run.WriteFile("second.dny", "banana\r\n");
  // Two names that differ in case only, with the same content, so that the checks at the end can
  // tell which of the two was replaced.
  run.WriteFile("MIXED.dny", kOldFile);
  run.WriteFile("Mixed.DNY", kOldFile);
  // The first input is typed by its alias and the merged dictionary by its
  // exact name beside a case twin; while the ECHO question waits, a file
  // appears that the alias would now name.
  run.keyboard.beforeKey = [&run] {
    // The file is written once, at the first key of the ECHO question; the Exists test keeps later
    // calls of the hook from writing it again.
    if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS") &&
        !run.Exists("english-words-a.dny"))
      run.WriteFile("english-words-a.dny", "zebra\r\n");
  };
  EXPECT_EQ(run.RunProgram(Answers({"englis~1.dny", "second.dny", "Mixed.DNY", "y", "n", ""})), 0);
  std::vector<std::string> lines = run.AfterBanner();
  // The prompts show the names as they were typed, the alias and the capitals included.
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 3),
      (std::vector<std::string>{"FIRST DICTIONARY ? englis~1.dny", "SECOND DICTIONARY? second.dny",
                                "NAME FOR MERGED DICTIONARY? Mixed.DNY"}));
  // The message names the file by the alias mixed~1.dny, although the exact name was typed.
  EXPECT_EQ(lines[3], "FILE c:\\dicts\\mixed~1.dny ALREADY EXISTS");
  // The typed file has the merged words; the case twin and the late file checked below must be as
  // they were written.
  EXPECT_EQ(run.ReadFile("Mixed.DNY"), "apple\r\nbanana\r\n");
  EXPECT_EQ(run.ReadFile("MIXED.dny"), kOldFile);
  EXPECT_EQ(run.ReadFile("english-words-a.dny"), "zebra\r\n");
}

// A writer that opens a FIFO for writing, on a thread of its own: its open
// waits until something opens the FIFO for reading. It is released through
// a second name of the FIFO, which nothing in the test replaces.
class BlockedFifoWriter {
 public:
  explicit BlockedFifoWriter(std::filesystem::path fifo)
      : fifo_(std::move(fifo)), thread_([this] {
          tid_ = static_cast<pid_t>(syscall(SYS_gettid));
          const int fd = open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
          opened_ = true;
          if (fd >= 0) close(fd);
        }) {}
  ~BlockedFifoWriter() {
    const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    if (reader >= 0) close(reader);
  }

  // Whether the writer has come to wait in its open, within 10 seconds.
  bool WaitUntilBlocked() const {
    const std::string inOpen = std::to_string(SYS_openat) + " ";
    for (int tries = 0; tries < 10000; ++tries) {
      if (opened_) return false;
      if (tid_ != 0) {
        std::ifstream state("/proc/self/task/" + std::to_string(tid_) + "/syscall");
        std::string call;
        if (std::getline(state, call) && call.starts_with(inOpen)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Whether it still waits, 100 ms on: whatever opened the FIFO for
  // reading has let it go by then.
  bool StillBlocked() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !opened_;
  }

 private:
  std::filesystem::path fifo_;
  std::atomic<pid_t> tid_ = 0;
  std::atomic<bool> opened_ = false;
  std::thread thread_;
};

TEST(MergeDictionaries, AFifoPutAtTheMergedNameIsNeitherReplacedNorOpened) {
  struct Case {
    const char* comment;
    // A file of that name at the prompt, overwritten.
    bool oldFile;
    // The FIFO comes while the ECHO question waits, before the merged file
    // is begun; else once "Wait ..." is shown, as the merge runs.
    bool duringMerge;
  };
  const Case cases[] = {
      {"a new name, the FIFO put there before the merge", false, false},
      {"a new name, the FIFO put there as the merge runs", false, true},
      {"an old file, swapped for the FIFO before the merge", true, false},
      {"an old file, swapped for the FIFO as the merge runs", true, true},
  };
  std::string ownCall;
  if (!std::getline(std::ifstream("/proc/self/syscall"), ownCall) || ownCall.empty())
    GTEST_SKIP() << "needs /proc/self/syscall to see a writer wait in its open";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    MergerFixture run;
    run.WriteFile("first.dny", "apple\r\n");
    run.WriteFile("second.dny", "banana\r\n");
    if (c.oldFile) run.WriteFile("out.dny", kOldFile);
    const std::filesystem::path fifo = run.HostPath("out.dny");
    const std::filesystem::path secondName = run.root / "writer.fifo";
    std::optional<BlockedFifoWriter> writer;
    bool blocked = false;
    auto putFifo = [&] {
      if (writer) return;
      std::filesystem::remove(fifo);
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
      std::filesystem::create_hard_link(fifo, secondName);
      writer.emplace(secondName);
      blocked = writer->WaitUntilBlocked();
    };
    if (c.duringMerge) {
      run.transcript.afterRow = [&](int row) {
        if (run.screen.RowText(row).starts_with("Wait ...")) putFifo();
      };
    } else {
      run.keyboard.beforeKey = [&] {
        if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS")) putFifo();
      };
    }

    EXPECT_EQ(
        run.RunProgram(c.oldFile ? Answers({"first.dny", "second.dny", "out.dny", "y", "n", ""})
                                 : Answers({"first.dny", "second.dny", "out.dny", "n", ""})),
        0);
    ASSERT_TRUE(writer.has_value());
    EXPECT_TRUE(blocked);
    std::vector<std::string> expected = {"FIRST DICTIONARY ? first.dny",
                                         "SECOND DICTIONARY? second.dny",
                                         "NAME FOR MERGED DICTIONARY? out.dny"};
    if (c.oldFile)
      expected.insert(expected.end(),
                      {"FILE c:\\dicts\\out.dny ALREADY EXISTS", "OVERWRITE (N,y)? y"});
    expected.push_back("ECHO NEW WORDS (n,Y)? n");
    if (c.duringMerge) expected.push_back("Wait ...");
    expected.insert(expected.end(), {"ACCESS TO c:\\dicts\\out.dny DENIED BY MS-DOS",
                                     "\aAGAIN (from beginning) (N,y)?", kClosingLine, ""});
    EXPECT_EQ(run.AfterBanner(), expected);
    // The FIFO is where it was put, and no temporary is left beside it.
    struct stat atName {};
    struct stat atSecondName {};
    ASSERT_EQ(lstat(fifo.c_str(), &atName), 0);
    ASSERT_EQ(lstat(secondName.c_str(), &atSecondName), 0);
    EXPECT_TRUE(S_ISFIFO(atName.st_mode));
    EXPECT_EQ(atName.st_ino, atSecondName.st_ino);
    EXPECT_EQ(run.Entries(), (std::vector<std::string>{"first.dny", "out.dny", "second.dny"}));
    EXPECT_TRUE(writer->StillBlocked());
  }
}

// The words the merge shows, in their order: "con " before each word
// written to the console, "new " before each new word echoed.
struct ShownWords : MergeSink {
  // The word is a view into the reader's buffer, good only until the next read, so its text is
  // copied into the list.
  void ShowMergedWord(std::string_view word) override { shown.push_back("con " + TextLine(word)); }
  void ShowNewWord(std::string_view word) override { shown.push_back("new " + TextLine(word)); }
  std::vector<std::string> shown;
};

// The merge loop alone, over strings, through buffers of a given size, to
// a disk that takes `capacity` bytes; with no writer, to the console.
struct StreamRun {
  StreamRun(const std::string& first, const std::string& second, std::size_t capacity,
            std::size_t bufferSize, bool echo = false, bool toConsole = false)
      : firstSource(first),
        secondSource(second),
        sink(capacity),
        firstReader(firstSource, bufferSize),
        secondReader(secondSource, bufferSize),
        writer(sink, bufferSize),
        merge(firstReader, secondReader, toConsole ? nullptr : &writer, echo, shown) {}

  // The order of these members matters: they are built as declared, so the sources exist before
  // the readers and the sink before the writer.
  StringSource firstSource;
  StringSource secondSource;
  StringSink sink;
  TextReader firstReader;
  TextReader secondReader;
  TextWriter writer;
  ShownWords shown;
  // Comes last because it refers to the readers, the writer and the shown words above. For the
  // same reason a StreamRun has to stay where it was built.
  MergeStreams merge;
};

// Builds an expected fault. MergeFault compares all its fields, so what a kind of fault does not
// use has to keep its default: an empty previous word for a bad character or a failed write, and 0
// for the character otherwise.
MergeFault Fault(MergeFault::Kind kind, std::string word, MergeInput input,
                 std::string previousWord = "", char badCharacter = 0) {
  MergeFault fault;
  fault.kind = kind;
  fault.word = std::move(word);
  fault.input = input;
  fault.previousWord = std::move(previousWord);
  fault.badCharacter = badCharacter;
  return fault;
}

TEST(MergeWords, GivesTheCountOrTheFaultWithItsWordsAndInput) {
  using Kind = MergeFault::Kind;
  constexpr MergeInput kFirst = MergeInput::kFirst;
  constexpr MergeInput kSecond = MergeInput::kSecond;
  struct Case {
    const char* comment;
    std::string first, second;
    // The words written before the fault; the word that caused it is not counted.
    std::int64_t count;
    std::optional<MergeFault> fault;
  };
  // In the last row "ab" is written, which makes the count 1, and "x1y2" then stops the merge at
  // '1', not at the later '2'. In the row with "zoo" the 17-letter word would be left out for its
  // length, but the order test comes first, so it is a fault.
  const Case cases[] = {
      {"a clean merge", "apple\r\ncherry\r\n", "banana\r\ncherry\r\n", 3, std::nullopt},
      {"a long word left out is not counted", "abc\r\nabcdefghijklmnopq\r\nabcd\r\n", "", 2,
       std::nullopt},
      {"twice in the second: the second input's word, named twice", "apple\r\n",
       "cherry\r\ncherry\r\n", 2, Fault(Kind::kOrderError, "cherry", kSecond, "cherry")},
      {"Apple in the first, apple in the second: the second clashes, lower-cased", "Apple\r\n",
       "apple\r\n", 1, Fault(Kind::kOrderError, "apple", kSecond, "apple")},
      {"a word of the first before one of the second", "cherry\r\n", "banana\r\nbanana\r\n", 1,
       Fault(Kind::kOrderError, "banana", kSecond, "banana")},
      {"an empty line of the first", "apple\r\n\r\nbanana\r\n", "", 1,
       Fault(Kind::kOrderError, "", kFirst, "apple")},
      {"a long clean word out of order in the first", "zoo\r\nabcdefghijklmnopq\r\n", "", 1,
       Fault(Kind::kOrderError, "abcdefghijklmnopq", kFirst, "zoo")},
      {"a capital is lowered in the word named", "apple\r\nB-2\r\n", "", 1,
       Fault(Kind::kBadCharacter, "b-2", kFirst, "", '-')},
      {"the first bad character of a word of the second", "", "ab\r\nx1y2\r\n", 1,
       Fault(Kind::kBadCharacter, "x1y2", kSecond, "", '1')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    // std::string::npos as the capacity makes a disk that does not fill, so a fault here can come
    // only from the words.
    StreamRun run(c.first, c.second, std::string::npos, kTextBufferSize);
    const MergeOutcome outcome = MergeWords(run.merge);
    EXPECT_EQ(outcome.MergedWordCount, c.count);
    EXPECT_EQ(outcome.fault, c.fault);
    // The words go to a file and echo is off, so the sink must not be called.
    EXPECT_EQ(run.shown.shown, std::vector<std::string>{});
  }
}

// Gives its text, then fails every read after it.
class FailingAfterSource : public ByteSource {
 public:
  explicit FailingAfterSource(std::string text) : text_(std::move(text)) {}
  long Read(char* buffer, std::size_t n, int& error) override {
    if (text_.empty()) {
      error = EIO;
      return -1;
    }
    const std::size_t count = std::min(n, text_.size());
    text_.copy(buffer, count);
    text_.erase(0, count);
    return static_cast<long>(count);
  }

 private:
  std::string text_;
};

TEST(MergeWords, AnInputThatCannotBeReadStopsTheMergeWhereItFailed) {
  struct Case {
    const char* comment;
    std::string first, second;
    bool firstFails;
    MergeInput failed;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"the first fails at once: nothing is shown", "", "a\r\nc\r\n", true, MergeInput::kFirst, {}},
      {"the first fails while the second has words: none of them follows",
       "b\r\n",
       "a\r\nc\r\ne\r\n",
       true,
       MergeInput::kFirst,
       {"con a", "con b"}},
      {"the second fails after the first has ended",
       "a\r\n",
       "b\r\nc\r\n",
       false,
       MergeInput::kSecond,
       {"con a", "con b", "con c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    StringSource good(c.firstFails ? c.second : c.first);
    FailingAfterSource failing(c.firstFails ? c.first : c.second);
    TextReader firstReader(c.firstFails ? static_cast<ByteSource&>(failing) : good);
    TextReader secondReader(c.firstFails ? static_cast<ByteSource&>(good) : failing);
    ShownWords shown;
    MergeStreams merge(firstReader, secondReader, nullptr, false, shown);
    const MergeOutcome outcome = MergeWords(merge);
    ASSERT_TRUE(outcome.fault.has_value());
    EXPECT_EQ(outcome.fault->kind, MergeFault::Kind::kReadFailed);
    EXPECT_EQ(outcome.fault->input, c.failed);
    EXPECT_EQ(outcome.fault->hostError, EIO);
    EXPECT_EQ(shown.shown, c.shown);
    EXPECT_EQ(outcome.MergedWordCount, static_cast<std::int64_t>(c.shown.size()));
  }
}

// The same inputs run three times, so the rows differ only in where the words are shown. "c" is in
// both inputs and is therefore not echoed as new.
TEST(MergeWords, ShowsNewWordsAndTheConsolesWordsInTheirOrder) {
  struct Case {
    const char* comment;
    bool echo, toConsole;
    std::vector<std::string> shown;
    std::string merged;
  };
  const Case cases[] = {
      {"echo: each word that only the second holds, before and after the first's",
       true,
       false,
       {"new a", "new e"},
       "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {"no echo", false, false, {}, "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {"the console: every word, and never an echo",
       true,
       true,
       {"con a", "con b", "con c", "con d", "con e"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    StreamRun run("b\r\nc\r\nd\r\n", "a\r\nc\r\ne\r\n", std::string::npos, kTextBufferSize, c.echo,
                  c.toConsole);
    const MergeOutcome outcome = MergeWords(run.merge);
    // Three words in each input with "c" shared make 3 + 3 - 1 = 5, wherever they go.
    EXPECT_EQ(outcome.MergedWordCount, 5);
    EXPECT_EQ(outcome.fault, std::nullopt);
    EXPECT_EQ(run.shown.shown, c.shown);
    // MergeWords leaves the last buffer to its caller. The 15 bytes of this merge do not fill one,
    // so without the flush the sink would still be empty.
    ASSERT_TRUE(run.writer.Flush());
    EXPECT_EQ(run.sink.text, c.merged);
  }
}

// n words of the form w0000000 to w(n-1), ten bytes a line.
std::string Words(int n, char letter) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    // Padded to seven digits so that the words sort by number: with the letter 'a', 12 becomes
    // 0000012 and then "aaaaaabc". n may be at most 10,000,000, as the padding length is an
    // unsigned difference that would wrap at an eighth digit.
    std::string digits = std::to_string(i);
    std::string word(1, letter);
    // Letters only: each digit d becomes the letter a + d.
    for (char d : std::string(7 - digits.size(), '0') + digits)
      word += static_cast<char>('a' + (d - '0'));
    text += word + "\r\n";
  }
  return text;
}

// A failed write must stop the loop at once, with the fault on the word that filled the buffer.
// With buffers of 4096 bytes and a disk too small for one, 409 words take 4090 bytes and the next
// one fills it, so the count is 409.
TEST(MergeWords, ADiskFullAtAnyBufferEndsTheMerge) {
  // The buffers of other text files, and the merge's own.
  for (std::size_t bufferSize : {kTextBufferSize, kMergeBufferSize}) {
    // Words of ten bytes each that fill about fifteen buffers.
    const int words = static_cast<int>(bufferSize * 15 / 20);
    // Each word of this input sorts before each word of the second, so the merged text is simply
    // the one input followed by the other.
    const std::string first = Words(words, 'a');
    const std::string second = Words(words, 'b');
    for (std::size_t buffers : {0u, 1u, 4u, 13u}) {
      SCOPED_TRACE("the disk takes " + std::to_string(buffers) + " buffers of " +
                   std::to_string(bufferSize));
      // The extra 100 bytes let the disk take part of the buffer that does not fit, so the failure
      // comes in the middle of a write and not at its start.
      StreamRun run(first, second, buffers * bufferSize + 100, bufferSize);
      const MergeOutcome outcome = MergeWords(run.merge);
      // Stops this test if there is no fault, as the lines below read it.
      ASSERT_TRUE(outcome.fault.has_value()) << "the merge went on";
      EXPECT_EQ(outcome.fault->kind, MergeFault::Kind::kWriteFailed);
      // The word that filled the buffer that did not fit: the last of the
      // words counted before it, plus one.
      const std::string lines = first + second;
      // Every line has ten bytes, so the count times ten is where the first word not counted
      // begins.
      EXPECT_EQ(outcome.fault->word + "\r\n",
                lines.substr(static_cast<std::size_t>(outcome.MergedWordCount) * 10, 10));
      // The words before the buffer that did not fit were written whole.
      EXPECT_EQ(run.sink.text, lines.substr(0, run.sink.text.size()));
      // The disk is filled to its last byte: the part of the failing buffer that fitted is there
      // too.
      EXPECT_EQ(run.sink.text.size(), buffers * bufferSize + 100);
    }
  }
}

TEST(MergeWords, AFullBufferGoesOnAtTheWordAfterIt) {
  // Buffers of 20 bytes and a disk of 20: "ab" fills the first buffer,
  // which goes out, and fits, when its CR LF follows; the 16 letters after
  // it fill the second one exactly, which goes out, and does not fit, only
  // at the word after them.
  const std::string first = "aaaaaaaaaaaaaaaa\r\nab\r\nbbbbbbbbbbbbbbbb\r\nc\r\n";
  StreamRun run(first, "", 20, 20);
  const MergeOutcome outcome = MergeWords(run.merge);
  EXPECT_EQ(outcome.fault, Fault(MergeFault::Kind::kWriteFailed, "c", MergeInput::kFirst));
  EXPECT_EQ(outcome.MergedWordCount, 3);
  EXPECT_EQ(run.sink.text, "aaaaaaaaaaaaaaaa\r\nab");
}

TEST(MergeWords, RunsOfTheLongestWordsSendTheBufferOnAtTheWordThatOverflowsIt) {
  // Words of 16 letters, so 18 bytes a line, the inputs' alternating and
  // one in a hundred in both: the fast path takes them in runs of many
  // lines, most of them written.
  // Through buffers of every size from less than such a run to more than
  // two, the full disk shows at the word with the first byte beyond the
  // buffer that does not fit, as word by word.
  constexpr std::size_t kLine = MaxWordLength + 2;
  constexpr int kWords = 400;
  std::string first;
  std::string second;
  std::string merged;
  for (int i = 0; i < kWords; ++i) {
    std::string line(MaxWordLength, 'a');
    for (int at = MaxWordLength - 1, rest = i; rest > 0; --at, rest /= 26)
      line[static_cast<std::size_t>(at)] = static_cast<char>('a' + rest % 26);
    line += "\r\n";
    if (i % 2 == 0 || i % 100 == 99) first += line;
    if (i % 2 == 1 || i % 100 == 99) second += line;
    merged += line;
  }
  for (std::size_t bufferSize = 1000; bufferSize <= 2500; ++bufferSize) {
    // The disk takes no buffer, or one.
    for (std::size_t buffers : {0u, 1u}) {
      SCOPED_TRACE("buffers of " + std::to_string(bufferSize) + ", the disk takes " +
                   std::to_string(buffers));
      StringSource firstSource(first);
      StringSource secondSource(second);
      StringSink sink(buffers * bufferSize);
      TextReader firstReader(firstSource, kMergeBufferSize);
      TextReader secondReader(secondSource, kMergeBufferSize);
      TextWriter writer(sink, bufferSize);
      ShownWords shown;
      MergeStreams merge(firstReader, secondReader, &writer, false, shown);
      const MergeOutcome outcome = MergeWords(merge);
      const std::size_t filling = ((buffers + 1) * bufferSize) / kLine;
      ASSERT_TRUE(outcome.fault.has_value());
      EXPECT_EQ(outcome.fault->kind, MergeFault::Kind::kWriteFailed);
      EXPECT_EQ(outcome.fault->word + "\r\n", merged.substr(filling * kLine, kLine));
      EXPECT_EQ(outcome.MergedWordCount, static_cast<std::int64_t>(filling));
      EXPECT_EQ(sink.text, merged.substr(0, buffers * bufferSize));
    }
  }
}

// The 16-letter word `number` after `first`, in base 26 with the letters a
// to z: a line of 18 bytes with its CR LF.
std::string LongestWordLine(char first, int number) {
  std::string line(MaxWordLength, 'a');
  line[0] = first;
  for (int at = MaxWordLength - 1; number > 0; --at, number /= 26)
    line[static_cast<std::size_t>(at)] = static_cast<char>('a' + number % 26);
  return line + "\r\n";
}

// A run of the fast path takes no more lines than its span holds. The
// first input's second buffer holds exactly the span of the run that
// starts after its first two lines, and the bytes behind that are still
// the first buffer's, an earlier word: a run one step longer would take
// that word for the next one.
TEST(MergeWords, ARunTakesNoLineBehindItsSpan) {
  constexpr std::size_t kLine = MaxWordLength + 2;
  constexpr int kFirstBuffer = 100;
  constexpr int kSecondBuffer = 66;  // two lines, then 64, a run's span
  std::string first;
  for (int i = 0; i < kFirstBuffer + kSecondBuffer; ++i) first += LongestWordLine('a', i);
  // A word before all of the first input's, so that the second input's
  // next word is read as a clean one, and then words after all of them,
  // so that the runs take only the first input's.
  std::string second = "a\r\n";
  for (int i = 0; i < 100; ++i) second += LongestWordLine('z', i);
  StringSource firstSource(first);
  StringSource secondSource(second);
  StringSink sink;
  TextReader firstReader(firstSource, kFirstBuffer * kLine);
  TextReader secondReader(secondSource, kMergeBufferSize);
  TextWriter writer(sink, kMergeBufferSize);
  ShownWords shown;
  MergeStreams merge(firstReader, secondReader, &writer, false, shown);
  const MergeOutcome outcome = MergeWords(merge);
  EXPECT_EQ(outcome.fault, std::nullopt);
  EXPECT_EQ(outcome.MergedWordCount, 1 + kFirstBuffer + kSecondBuffer + 100);
  ASSERT_TRUE(writer.Flush());
  EXPECT_TRUE(sink.text == "a\r\n" + first + second.substr(3)) << "the merged words differ";
}

// A console whose transcript is kept: lines as written, bells where they
// rang.
struct TranscriptRun : ConsoleFixture {
  TranscriptRun() : transcript(screen, [this](std::string_view text) { output += text; }) {
    screen.SetObserver(&transcript);
  }
  // The screen belongs to the base and outlives the transcript, so it has to let go of the
  // observer before the transcript is destroyed.
  ~TranscriptRun() { screen.SetObserver(nullptr); }
  // Everything written, once the run is over.
  const std::string& Output() {
    // The transcript must be finished before its text is read, so call this after the last write
    // to the console.
    transcript.Finish();
    return output;
  }

  // Declared before the transcript, whose callback appends to it, so that it is there for as long
  // as the transcript is.
  std::string output;
  TranscriptOutput transcript;
};

TEST(MergeDictionaries, EachFaultIsToldByItsLinesThenTheBell) {
  struct Case {
    MergeFault fault;
    std::string text;
  };
  // Each text ends with a line end and then the bell, so the bell rings on a new line. With an
  // empty previous word nothing follows PRECEEDS, not even a blank.
  const Case cases[] = {
      {Fault(MergeFault::Kind::kOrderError, "apple", MergeInput::kFirst, "banana"),
       "FATAL ALPHABETICAL ORDER ERROR: WORD apple PRECEEDS banana\n\a"},
      // The empty word after the empty start of a merge.
      {Fault(MergeFault::Kind::kOrderError, "", MergeInput::kSecond, ""),
       "FATAL ALPHABETICAL ORDER ERROR: WORD  PRECEEDS\n\a"},
      {Fault(MergeFault::Kind::kBadCharacter, "x-ray", MergeInput::kSecond, "", '-'),
       "FATAL ERROR: WORD x-ray INCLUDES CHARACTER -\n\a"},
      // The merged dictionary's name, not the word's.
      {Fault(MergeFault::Kind::kWriteFailed, "apple", MergeInput::kFirst),
       "I/O ERROR IN WRITING TO out\nDISK FULL?\n\a"},
  };
  for (const Case& c : cases) {
    TranscriptRun run;
    // The name "out" appears only in the text for the failed write; the other faults name their
    // words alone.
    ReportMergeFault(run.console, c.fault, "out");
    EXPECT_EQ(run.Output(), c.text);
  }
}

TEST(MergeDictionaries, TheReportKeepsTheBlankBehindReady) {
  // The transcript drops a row's trailing blanks; the text handed to the
  // console has it.
  ConsoleFixture f;
  std::string text;
  // Has to come before the report, so that the text is caught as it is handed over, with its
  // blanks.
  f.WriteTo(text);
  ReportMergedFile(f.console, "c:\\dicts\\out.dny", 2);
  EXPECT_EQ(text, "FILE c:\\dicts\\out.dny READY \nCONTAINS 2 WORDS\n");
}

TEST(MergeDictionaries, TrimRightRemovesControlCharactersAndBlanksOnlyAtTheEnd) {
  struct Case {
    std::string line, trimmed;
  };
  // The length 4 is given because the line contains a 0 byte, at which a plain C string would end.
  // Codes 0, 31 and 32 are all trimmed, leaving "a". The row with 160 guards against comparing
  // signed characters: as a signed char it is -96, which would count as at most 32 and be cut off.
  const Case cases[] = {
      {"", ""},           {"   ", ""}, {" a b \t", " a b"}, {std::string("a\0\x1f\x20", 4), "a"},
      {"a\x7f", "a\x7f"},  // 127 is not a control character here
      {"a\xa0", "a\xa0"},  // nor is 160
  };
  for (const Case& c : cases) {
    // PrintToString writes control characters as escapes, so that a failing line can be read in
    // the message.
    EXPECT_EQ(TrimRight(c.line), c.trimmed) << "for " << ::testing::PrintToString(c.line);
  }
}

}  // namespace
}  // namespace wordkit::merger
