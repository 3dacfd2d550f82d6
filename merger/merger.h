// The dictionary merger: its program-wide state and main routines.
#pragma once

#include <string>
#include <vector>

#include "base/text_line.h"
#include "console/console.h"
#include "console/file_names.h"
#include "console/palette.h"
#include "drive/host_file.h"
#include "process/host.h"

namespace wordkit::merger {

// The merger-wide state: created at start-up, alive until the program ends.
struct MergerState {
  MergerState(Console& console, DosFileSystem& files) : console(console), files(files) {}
  // Parts of the state name other parts: a copy would name the original's.
  MergerState(const MergerState&) = delete;
  MergerState& operator=(const MergerState&) = delete;

  // The console holds StartTime and AbortRequested.
  Console& console;
  DosFileSystem& files;

  // The three files as their prompts took them, each one value: its name
  // and the host file that the name was bound to are its two parts.
  NamedFile FirstDictionary;
  NamedFile SecondDictionary;
  NamedFile MergedDictionary;
  TextLine& FirstDictionaryName = FirstDictionary.name;
  TextLine& SecondDictionaryName = SecondDictionary.name;
  TextLine& MergedDictionaryName = MergedDictionary.name;
  HostFile& FirstDictionaryFile = FirstDictionary.host;
  HostFile& SecondDictionaryFile = SecondDictionary.host;
  HostFile& MergedDictionaryFile = MergedDictionary.host;
  // The merged dictionary's prompt found a file of that name, which the
  // user agreed to overwrite: the merge replaces that file, as it was then,
  // and nothing else without asking.
  bool MergedDictionaryExists = false;
  bool EchoNewWords = false;
  // Written by the merge cycle alone, once its prompt has returned.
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

// The merger's colours: yellow on black, alerts black on green. Only the
// directory lister that its input prompts offer shows the alert pair.
inline constexpr Palette kColours = {
    .normalText = 14, .normalBackground = 0, .alertText = 0, .alertBackground = 2};

void UseNormalColours(Console& console);

}  // namespace wordkit::merger
