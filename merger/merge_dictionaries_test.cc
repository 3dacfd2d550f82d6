#include "merger/merge_dictionaries.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/end_of_program.h"
#include "tests/merger_fixture.h"

namespace wordkit::merger {
namespace {

using testing::Answers;
using testing::ConsoleFixture;
using testing::Ended;
using testing::EndOf;
using testing::kClosingLine;
using testing::MergerFixture;

constexpr char kOldFile[] = "old\r\n";
const std::string kDiscarded = "\aFILE c:\\dicts\\out.dny DISCARDED, WORDJOIN ABORTED";

// first.dny and second.dny merged into an existing out.dny.
struct MergeCase {
  const char* comment;
  std::string first;
  std::string second;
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

TEST(MergeDictionaries, EdgeCases) {
  for (const MergeCase& c : MergeCases()) {
    SCOPED_TRACE(c.comment);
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
}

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
    EXPECT_EQ(run.RunProgram(Answers({"first.dny", "second.dny", c.merged, "y", "", "n"})), 0);
    std::vector<std::string> lines = run.AfterBanner();
    ASSERT_GE(lines.size(), 2u);
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(run.Entries(), (std::vector<std::string>{"first.dny", "second.dny"}));
  }
}

TEST(MergeDictionaries, AnInputThatVanishesAfterItsPromptIsARunTimeError) {
  MergerFixture run;
  run.WriteFile("first.dny", "apple\r\n");
  run.WriteFile("second.dny", "banana\r\n");
  run.WriteFile("out.dny", kOldFile);
  // The second dictionary goes while the ECHO question waits.
  run.keyboard.beforeKey = [&run] {
    if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS"))
      std::filesystem::remove(run.HostPath("second.dny"));
  };
  EXPECT_EQ(run.RunProgram(Answers({"first.dny", "second.dny", "out.dny", "y", "n"})), ENOENT);
  std::vector<std::string> lines = run.AfterBanner();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "RUN-TIME ERROR 2 (No such file or directory) ON FILE c:\\dicts\\second.dny");
  EXPECT_EQ(run.ReadFile("out.dny"), kOldFile);
  EXPECT_EQ(run.Entries(), (std::vector<std::string>{"first.dny", "out.dny"}));
}

TEST(MergeDictionaries, TheFilesTypedAreTheFilesMergedWhateverAppearsMeanwhile) {
  MergerFixture run;
  run.WriteFile("english-words-b.dny", "apple\r\n");
  run.WriteFile("second.dny", "banana\r\n");
  run.WriteFile("MIXED.dny", kOldFile);
  run.WriteFile("Mixed.DNY", kOldFile);
  // The first input is typed by its alias and the merged dictionary by its
  // exact name beside a case twin; while the ECHO question waits, a file
  // appears that the alias would now name.
  run.keyboard.beforeKey = [&run] {
    if (run.screen.RowText(run.screen.CursorRow()).starts_with("ECHO NEW WORDS") &&
        !run.Exists("english-words-a.dny"))
      run.WriteFile("english-words-a.dny", "zebra\r\n");
  };
  EXPECT_EQ(run.RunProgram(Answers({"englis~1.dny", "second.dny", "Mixed.DNY", "y", "n", ""})), 0);
  std::vector<std::string> lines = run.AfterBanner();
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + 3),
      (std::vector<std::string>{"FIRST DICTIONARY ? englis~1.dny", "SECOND DICTIONARY? second.dny",
                                "NAME FOR MERGED DICTIONARY? Mixed.DNY"}));
  EXPECT_EQ(lines[3], "FILE c:\\dicts\\mixed~1.dny ALREADY EXISTS");
  EXPECT_EQ(run.ReadFile("Mixed.DNY"), "apple\r\nbanana\r\n");
  EXPECT_EQ(run.ReadFile("MIXED.dny"), kOldFile);
  EXPECT_EQ(run.ReadFile("english-words-a.dny"), "zebra\r\n");
}

// The merge loop alone, over strings, through buffers of a given size:
// where the k-th buffer of the merged file cannot be written.
struct StreamRun : ConsoleFixture {
  StreamRun(const std::string& first, const std::string& second, std::size_t capacity,
            std::size_t bufferSize)
      : firstSource(first),
        secondSource(second),
        sink(capacity),
        firstReader(firstSource, "first", bufferSize),
        secondReader(secondSource, "second", bufferSize),
        writer(sink, bufferSize),
        merge(console, firstReader, secondReader, &writer, "out", false),
        transcript(screen, [this](std::string_view text) { output += text; }) {
    screen.SetObserver(&transcript);
    merge.CloseForAbort = [this] {
      ++aborts;
      return true;
    };
  }
  ~StreamRun() { screen.SetObserver(nullptr); }

  StringSource firstSource;
  StringSource secondSource;
  StringSink sink;
  TextReader firstReader;
  TextReader secondReader;
  TextWriter writer;
  MergeStreams merge;
  std::string output;
  TranscriptOutput transcript;
  int aborts = 0;
};

// n words of the form w0000000 to w(n-1), ten bytes a line.
std::string Words(int n, char letter) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string digits = std::to_string(i);
    std::string word(1, letter);
    // Letters only: each digit d becomes the letter a + d.
    for (char d : std::string(7 - digits.size(), '0') + digits)
      word += static_cast<char>('a' + (d - '0'));
    text += word + "\r\n";
  }
  return text;
}

TEST(MergeDictionaries, ADiskFullAtAnyBufferEndsTheMerge) {
  // The buffers of other text files, and the merge's own.
  for (std::size_t bufferSize : {TextBufferSize, MergeBufferSize}) {
    // Words of ten bytes each that fill about fifteen buffers.
    const int words = static_cast<int>(bufferSize * 15 / 20);
    const std::string first = Words(words, 'a');
    const std::string second = Words(words, 'b');
    for (std::size_t buffers : {0u, 1u, 4u, 13u}) {
      SCOPED_TRACE("the disk takes " + std::to_string(buffers) + " buffers of " +
                   std::to_string(bufferSize));
      StreamRun run(first, second, buffers * bufferSize + 100, bufferSize);
      EXPECT_THAT(EndOf([&] { MergeWords(run.merge); }), Ended(0, "")) << "the merge went on";
      run.transcript.Finish();
      EXPECT_EQ(
          run.output,
          "I/O ERROR IN WRITING TO out\nDISK FULL?\n\aFILE out DISCARDED, WORDJOIN ABORTED\n");
      EXPECT_EQ(run.aborts, 1);
      // The words before the buffer that did not fit were written whole.
      EXPECT_EQ(run.sink.text, (first + second).substr(0, run.sink.text.size()));
      EXPECT_EQ(run.sink.text.size(), buffers * bufferSize + 100);
    }
  }
}

TEST(MergeDictionaries, AWordThatFillsTheBufferSendsItOnAtThatWord) {
  // Buffers of 20 bytes and a disk of 20: "ab" fills the first buffer,
  // which fits, and leaves its CR LF in the second; the 16 letters after
  // it fill that one exactly, which does not fit.
  const std::string first = "aaaaaaaaaaaaaaaa\r\nab\r\nbbbbbbbbbbbbbbbb\r\nc\r\n";
  StreamRun run(first, "", 20, 20);
  EXPECT_THAT(EndOf([&] { MergeWords(run.merge); }), Ended(0, ""));
  run.transcript.Finish();
  EXPECT_EQ(run.output,
            "I/O ERROR IN WRITING TO out\nDISK FULL?\n\aFILE out DISCARDED, WORDJOIN ABORTED\n");
  EXPECT_EQ(run.merge.MergedWordCount, 2);
  EXPECT_EQ(run.sink.text, "aaaaaaaaaaaaaaaa\r\nab");
}

TEST(MergeDictionaries, TheReportKeepsTheBlankBehindReady) {
  // The transcript drops a row's trailing blanks; the text handed to the
  // console has it.
  ConsoleFixture f;
  std::string text;
  f.WriteTo(text);
  ReportMergedFile(f.console, "c:\\dicts\\out.dny", 2);
  EXPECT_EQ(text, "FILE c:\\dicts\\out.dny READY \nCONTAINS 2 WORDS\n");
}

TEST(MergeDictionaries, TrimRightRemovesControlCharactersAndBlanksOnlyAtTheEnd) {
  struct Case {
    std::string line, trimmed;
  };
  const Case cases[] = {
      {"", ""},           {"   ", ""}, {" a b \t", " a b"}, {std::string("a\0\x1f\x20", 4), "a"},
      {"a\x7f", "a\x7f"},  // 127 is not a control character here
      {"a\xa0", "a\xa0"},  // nor is 160
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimRight(c.line), c.trimmed) << "for " << ::testing::PrintToString(c.line);
  }
}

}  // namespace
}  // namespace wordkit::merger
