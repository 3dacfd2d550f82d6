// The dictionary merger: its program-wide state and main routines.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "dictionary/text_line.h"
#include "platform/file_handles.h"
#include "platform/host.h"

namespace wordkit::merger {

// The merger-wide state: created at start-up, alive until the program ends.
struct MergerState {
  MergerState(Console& console, DosFileSystem& files) : console(console), files(files) {}

  // The console holds StartTime and AbortRequested.
  Console& console;
  DosFileSystem& files;

  TextLine FirstDictionaryName;
  TextLine SecondDictionaryName;
  TextLine MergedDictionaryName;
  // The host files that the three names were bound to when accepted.
  HostFile FirstDictionaryFile;
  HostFile SecondDictionaryFile;
  HostFile MergedDictionaryFile;
  bool NameAccepted = false;
  bool EchoNewWords = false;
  TextLine LastFirstAnswer;
  TextLine LastSecondAnswer;
  TextLine LastMergedAnswer;
};

// The whole program: start-up, the merge cycle and the exit. Gives the exit
// code.
int RunMerger(const std::vector<std::string>& args, Host& host);

// The help screen and the usage text, for the command-line rule of the
// start-up; each ends the program.
[[noreturn]] void ShowUsage(Console& console);
[[noreturn]] void ShowHelp(Console& console);
void ShowReminder(Console& console);

// Asks a yes/no question on the merger's console.
bool AskMergerYesNo(MergerState& merger, const TextLine& question, char defaultLetter);

void UseNormalColours(Console& console);

// Merger colour settings, also handed to the directory lister.
inline constexpr int kNormalText = 14;
inline constexpr int kNormalBackground = 0;
inline constexpr int kAlertText = 0;
inline constexpr int kAlertBackground = 2;

}  // namespace wordkit::merger
