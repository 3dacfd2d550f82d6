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
  // The console holds StartTime and AbortRequested.
  Console& console;
  DosFileSystem& files;

  // The three files as their prompts took them, each its shown name and
  // the host file that the name was bound to.
  NamedFile firstDictionary;
  NamedFile secondDictionary;
  NamedFile mergedDictionary;
  const TextLine& FirstDictionaryName() const { return firstDictionary.name; }
  const TextLine& SecondDictionaryName() const { return secondDictionary.name; }
  const TextLine& MergedDictionaryName() const { return mergedDictionary.name; }
  // The merged dictionary's prompt found a file of that name, which the
  // user agreed to overwrite: the merge replaces that file, as it was then,
  // and nothing else without asking.
  bool mergedDictionaryExists = false;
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
