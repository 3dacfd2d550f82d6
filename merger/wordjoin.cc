#include <string>

#include "console/ask_yes_no.h"
#include "console/banners.h"
#include "console/clock_texts.h"
#include "console/edreabln.h"
#include "merger/merger.h"
#include "platform/program_end.h"

namespace wordkit {
namespace {

// The checkers' word limit as the help screen states it; the merger itself has none.
constexpr int kCheckerWordLimit = 22800;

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
  console.WriteLine("The dictionaries MUST be in strict alphabetical order, and in lower case, and");
  console.WriteLine("so on, as explained in the documentation WORDKIT.INF. WORDJOIN checks for the");
  console.WriteLine("potential errors.");
  console.WriteLine();
  console.WriteLine("You can use the option in WORDFIX or WORDCHEK for testing the validity of the");
  console.WriteLine("material to be merged, in advance. If you are merging DICT.TMP into your");
  console.WriteLine("dictionary, you must apply WORDFIX first on it to guarantee the compatibility.");
  console.WriteLine();
  console.WriteLine("WORDFIX and WORDCHEK hold the dictionary in memory. The size of their");
  console.WriteLine("dictionaries is limited to " + std::to_string(kCheckerWordLimit) +
                    " words. There are no program dependent");
  console.WriteLine("limits on WORDJOIN.");
  EndProgram(0);
}

void CheckCommandLine(Console& console, const std::vector<std::string>& args) {
  if (args.empty()) return;
  if (args.size() == 1 && args[0] == "?") ShowHelp(console);
  ShowUsage(console);
}

void UseNormalColours(Console& console) {
  console.screen.SetTextColor(kMergerNormalText);
  console.screen.SetTextBackground(kMergerNormalBackground);
}

void ShowReminder(Console& console) {
  console.screen.SetTextColor(kMergerNormalText + 128);
  console.Write("REMINDER");
  UseNormalColours(console);
  console.WriteLine(": The material MUST be in alphabetical order, and in lower case, etc.");
}

bool AskMergerYesNo(MergerState& merger, const TextLine& question, char defaultLetter) {
  return AskYesNo(merger.console, question, defaultLetter, merger.AbortRequested,
                  merger.StartTime);
}

int RunMerger(const std::vector<std::string>& args, Host& host) {
  Console console(host.screen, host.keyboard, host.clock);
  console.standardOutput = host.standardOutput;
  MergerState merger(console, host.files);
  try {
    merger.StartTime = SecondsOfDay(host.clock);
    console.startTime = merger.StartTime;
    CheckCommandLine(console, args);
    if (!host.prepareScreen()) return 1;

    Screen& screen = host.screen;
    screen.SetMode();
    UseNormalColours(console);
    ShowMergerBanner(console);
    screen.SetWindow(1, 4, 80, 24);
    // The break key is off: the terminal is in raw mode, so Ctrl-C and
    // Ctrl-Break reach the line editor as its abort key.
    merger.LastFirstAnswer.clear();
    merger.LastSecondAnswer.clear();
    merger.LastMergedAnswer.clear();
    ShowReminder(console);

    RunMergeCycle(merger);

    WriteClosingLine(console, merger.StartTime);
    return 0;
  } catch (const ProgramEnd& end) {
    if (!end.report.empty()) {
      console.useStandardStreams = false;
      console.WriteLine(end.report);
    }
    return end.exitCode;
  }
}

namespace {

void RunMergeCycle(MergerState& merger) {
  for (;;) {
    TextLine answer;
    AskAgainOnAbort(merger.console, "FIRST DICTIONARY ? ", merger.LastFirstAnswer, answer,
                    merger.AbortRequested, merger.StartTime);
    if (!answer.empty()) merger.LastFirstAnswer = answer;
    if (!AskMergerYesNo(merger, "AGAIN (from beginning)", 'N')) return;
    merger.console.screen.ClearWindow();
  }
}

}  // namespace
}  // namespace wordkit
