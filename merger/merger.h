// The dictionary merger: its program-wide state and main routines.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "dictionary/text_line.h"
#include "platform/file_handles.h"
#include "platform/host.h"

namespace wordkit {

// The merger-wide state: created at start-up, alive until the program ends.
struct MergerState {
  MergerState(Console& console, DosFileSystem& files) : console(console), files(files) {}

  Console& console;
  DosFileSystem& files;

  double StartTime = 0;
  bool AbortRequested = false;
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

// Returns only when there is no argument; "?" gives the help screen, any
// other command line the usage text, and the program ends.
void CheckCommandLine(Console& console, const std::vector<std::string>& args);
[[noreturn]] void ShowUsage(Console& console);
[[noreturn]] void ShowHelp(Console& console);
void ShowReminder(Console& console);

bool AskMergerYesNo(MergerState& merger, const TextLine& question, char defaultLetter);

// Merger colour settings, handed to the directory lister.
inline constexpr int kMergerNormalText = 14;
inline constexpr int kMergerNormalBackground = 0;
inline constexpr int kMergerAlertText = 0;
inline constexpr int kMergerAlertBackground = 2;

}  // namespace wordkit
