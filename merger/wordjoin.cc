/*
 * Runs the dialogue around a merge. RunMerger gives RunProgram the help, usage, colour and banner
 * functions and a body that builds the MergerState, shows the reminder and enters RunMergeCycle.
 * The cycle is a loop over one step value: each question step asks for a file name, stores the
 * answer in the state and picks the step that comes next. Once all three names are accepted,
 * MergeDictionaries is handed the state, which by then also holds whether the merged file was
 * there already and whether new words are echoed.
 */
#include <string>

#include "console/ask_yes_no.h"
#include "console/banners.h"
#include "console/console.h"
#include "console/file_names.h"
#include "console/palette.h"
#include "console/run_program.h"
#include "merger/ask_merge_file.h"
#include "merger/merge_dictionaries.h"
#include "merger/merger.h"
#include "process/program_end.h"

namespace wordkit::merger {
namespace {

// The checkers' word limit as the help screen states it; the merger itself has none.
constexpr int kCheckerWordLimit = 22800;

// Declared ahead for RunMerger. Its body stands in the second unnamed namespace below, which is
// the same namespace within one source file.
void RunMergeCycle(MergerState& merger);

}  // namespace

void ShowUsage(Console& console) {
  UseStandardStreams(console);
  console.WriteLine();
  console.WriteLine("Usage: WORDJOIN");
  console.WriteLine("   or: WORDJOIN ?");
  EndProgram(0);
}

void ShowHelp(Console& console) {
  UseStandardStreams(console);
  for (int i = 0; i < 5; ++i) console.WriteLine();
  ShowMergerHelpBanner(console, "WORDlist JOINer", "1.6", "17-Mar-91");
  console.WriteLine();
  console.WriteLine("WORDJOIN can be used to merge new words into a dictionary, or to merge");
  console.WriteLine("existing dictionaries.");
  console.WriteLine();
  console.WriteLine(
      "The dictionaries MUST be in strict alphabetical order, and in lower case, and");
  console.WriteLine(
      "so on, as explained in the documentation WORDKIT.INF. WORDJOIN checks for the");
  console.WriteLine("potential errors.");
  console.WriteLine();
  console.WriteLine(
      "You can use the option in WORDFIX or WORDCHEK for testing the validity of the");
  console.WriteLine("material to be merged, in advance. If you are merging DICT.TMP into your");
  console.WriteLine(
      "dictionary, you must apply WORDFIX first on it to guarantee the compatibility.");
  console.WriteLine();
  console.WriteLine("WORDFIX and WORDCHEK hold the dictionary in memory. The size of their");
  console.WriteLine("dictionaries is limited to " + std::to_string(kCheckerWordLimit) +
                    " words. There are no program dependent");
  console.WriteLine("limits on WORDJOIN.");
  EndProgram(0);
}

void UseNormalColours(Console& console) { SetNormalColours(console, kColours); }

// Leaves the normal colours set. Without the switch back after the first word, the rest of the
// line would blink too: 14 + 128 = 142 stays in force until another colour is set.
void ShowReminder(Console& console) {
  // The first word blinks.
  console.screen.SetTextColor(kColours.normalText + 128);
  console.Write("REMINDER");
  UseNormalColours(console);
  console.WriteLine(": The material MUST be in alphabetical order, and in lower case, etc.");
}

// `defaultLetter` is the answer that Enter alone gives, shown as the capital in the question: 'Y'
// reads "(n,Y)?" and 'N' reads "(N,y)?".
bool AskMergerYesNo(MergerState& merger, const TextLine& question, char defaultLetter) {
  return AskYesNo(merger.console, question, defaultLetter);
}

int RunMerger(const std::vector<std::string>& args, Host& host) {
  const ProgramStart start{ShowHelp, ShowUsage, UseNormalColours, ShowMergerBanner, "wordjoin"};
  return RunProgram(host, args, start, [&host](Console& console) {
    // The state begins here, its remembered answers empty.
    MergerState merger(console, host.files);
    ShowReminder(console);
    RunMergeCycle(merger);
  });
}

namespace {

// Part of the cycle to go back to after a question.
enum class CycleStep { kFirstDictionary, kSecondDictionary, kMergedDictionary, kExit };

// Enter alone tries again. Any no becomes kExit, on which the cycle returns and the program closes
// normally.
CycleStep AgainFrom(MergerState& merger, const TextLine& question, CycleStep retry) {
  return AskMergerYesNo(merger, question, 'Y') ? retry : CycleStep::kExit;
}

// Names the three dictionaries and merges them, as often as the user asks.
// A refused name goes back only as far as that name. The cycle keeps what
// each prompt gives, and is the one writer of the remembered answers: an
// input prompt's becomes the name as it was accepted, the merged
// dictionary's the answer as typed.
void RunMergeCycle(MergerState& merger) {
  Console& console = merger.console;
  CycleStep step = CycleStep::kFirstDictionary;
  for (;;) {
    switch (step) {
      case CycleStep::kExit:
        return;

      case CycleStep::kFirstDictionary: {
        const FileAnswer first =
            AskMergeFile(merger, "FIRST DICTIONARY ", MergePrompt::kFirstDictionary);
        merger.firstDictionary = first.file;
        // An empty name leaves the older remembered answer in place, so the next prompt still has
        // something to offer. A name that is not empty is remembered even when it was not
        // accepted.
        if (!merger.FirstDictionaryName().empty())
          merger.LastFirstAnswer = merger.FirstDictionaryName();
        step = first.NameAccepted
                   ? CycleStep::kSecondDictionary
                   : AgainFrom(merger, "AGAIN (from beginning)", CycleStep::kFirstDictionary);
        break;
      }

      case CycleStep::kSecondDictionary: {
        const FileAnswer second =
            AskMergeFile(merger, "SECOND DICTIONARY", MergePrompt::kSecondDictionary);
        merger.secondDictionary = second.file;
        if (!merger.SecondDictionaryName().empty())
          merger.LastSecondAnswer = merger.SecondDictionaryName();
        if (!second.NameAccepted) {
          step = AgainFrom(merger, "AGAIN (from second dictionary)", CycleStep::kSecondDictionary);
          break;
        }
        // Tested only when both names are accepted. Either name may be the wrong one, so the way
        // back leads to the first prompt, which then offers the name just remembered.
        if (IsSameFileName(merger.firstDictionary, merger.secondDictionary)) {
          console.Beep();
          console.WriteLine("DUPLICATE FILE NAME " + merger.FirstDictionaryName());
          step = AgainFrom(merger, "AGAIN (from beginning)", CycleStep::kFirstDictionary);
          break;
        }
        step = CycleStep::kMergedDictionary;
        break;
      }

      case CycleStep::kMergedDictionary: {
        const FileAnswer merged =
            AskMergeFile(merger, "NAME FOR MERGED DICTIONARY", MergePrompt::kMergedDictionary);
        merger.mergedDictionary = merged.file;
        // Stored afresh at each prompt, so that a yes to overwriting one file is not carried over
        // to the name given next.
        merger.mergedDictionaryExists = merged.exists;
        merger.LastMergedAnswer = merged.remembered;
        if (!merged.NameAccepted) {
          step = AgainFrom(merger, "AGAIN (from merged dictionary)", CycleStep::kMergedDictionary);
          break;
        }
        // The console shows every merged word anyway.
        merger.EchoNewWords = false;
        // The state outlives one cycle, hence the reset first: a yes in one cycle would otherwise
        // still hold when the next one names the console and is not asked.
        if (!IsConsoleName(merger.MergedDictionaryName()))
          merger.EchoNewWords = AskMergerYesNo(merger, "ECHO NEW WORDS", 'Y');
        // A merge whose file could not be created comes back here as well, so the question below
        // follows that case too.
        MergeDictionaries(merger);
        // Here Enter alone means no, unlike in AgainFrom: the work is done, and another round has
        // to be asked for.
        if (!AskMergerYesNo(merger, "AGAIN (from beginning)", 'N')) return;
        console.screen.ClearWindow();
        step = CycleStep::kFirstDictionary;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace wordkit::merger
