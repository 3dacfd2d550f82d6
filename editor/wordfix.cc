/*
 * Runs the dictionary editor as a program. RunWordfix gives RunProgram the help, usage, colour and
 * banner callbacks, together with a body that owns the editor's state. That body reserves the word
 * table, lets RunEditor work on it and then releases it, in that order. Help, usage and a failed
 * reservation do not return to their callers: they finish through EndProgram(0).
 */
#include <string>

#include "console/ask_yes_no.h"
#include "console/banners.h"
#include "console/console.h"
#include "console/palette.h"
#include "console/run_program.h"
#include "dictionary/dict_word.h"
#include "editor/editor.h"
#include "process/memory.h"
#include "process/program_end.h"

namespace wordkit::editor {
namespace {

const TextLine kTitle = "WORDlist FIXer";
const TextLine kVersion = "2.4";
const TextLine kDate = "17-Mar-96";

[[noreturn]] void ShowHelp(Console& console) {
  UseStandardStreams(console);
  console.WriteLine();
  ShowHelpBanner(console, kTitle, kVersion, kDate);
  console.WriteLine(
      "Contact: the wordkit developers, through the wordkit project's issue tracker.");
  console.WriteLine();
  console.WriteLine("WORDFIX can be used to enter and delete words from the dictionaries for the");
  console.WriteLine("spelling checker WORDCHEK.");
  console.WriteLine();
  console.WriteLine("The new words can optionally be entered from keyboard or file. If a file is");
  console.WriteLine("used, it must abide by certain conventions. 1) It must have exactly one word");
  // Both limits in this text are built from the constants, so the help follows a change of
  // MaxWordLength or MaxWords.
  console.WriteLine("per row. 2) The maximum word-length is " + std::to_string(MaxWordLength) +
                    ". 3) The words must contain");
  console.WriteLine("lowercase English alphabets only.");
  console.WriteLine();
  console.WriteLine("If you are customizing an old dictionary acquired from elsewhere, on top the");
  console.WriteLine("the requirements above, it must be in strict alphabetical order. There is an");
  console.WriteLine("option in WORDFIX for testing the validity of a dictionary.");
  console.WriteLine();
  console.WriteLine("Updating a dictionary with WORDFIX takes awhile, since the program has to");
  console.WriteLine("preserve the alphabetical order at entering each new word.");
  console.WriteLine();
  console.WriteLine(
      "WORDFIX and WORDCHEK hold the dictionary in memory. The size of the dictionary");
  console.WriteLine("is limited to " + std::to_string(MaxWords) + " words.");
  EndProgram(0);
}

[[noreturn]] void ShowUsage(Console& console) {
  UseStandardStreams(console);
  console.WriteLine("Usage: WORDFIX");
  console.WriteLine(" or    WORDFIX ?");
  EndProgram(0);
}

// The status is 0 here too, as after help, so the message and the beep are what tell of the
// failure.
[[noreturn]] void OutOfMemory(Console& console) {
  console.Beep();
  console.WriteLine("OUT OF MEMORY");
  EndProgram(0);
}

}  // namespace

// The probe is asked before anything is announced: a largest block of exactly kMinFreeMemory
// passes, while one byte less ends the program with OUT OF MEMORY as the sole line.
WordTable ReserveWordTable(Console& console, MemoryProbe& memory) {
  if (!memory.CanReserve(kMinFreeMemory)) OutOfMemory(console);
  console.WriteLine("Wait... reserving dynamic memory");
  WordTable table;
  // The probe merely answers a question, so the reservation itself can still fail, by then below
  // the "Wait..." line.
  if (!table.Reserve()) OutOfMemory(console);
  return table;
}

// The caller keeps the table object, which no longer counts as reserved afterwards.
void ReleaseWordTable(Console& console, WordTable& table) {
  console.WriteLine("Wait... releasing dynamic memory");
  table.Release();
}

// Binds the editor's palette, leaving a function of the console alone that can serve as a start
// callback.
void UseNormalColours(Console& console) { SetNormalColours(console, kColours); }

void UseAlertColours(Console& console) { SetAlertColours(console, kColours); }

bool AskEditorYesNo(EditorState& editor, const TextLine& question, char defaultLetter) {
  return AskYesNo(editor.console, question, defaultLetter);
}

int RunWordfix(const std::vector<std::string>& args, Host& host) {
  // Filled by position: ShowHelp and ShowUsage share a signature, so swapping them would still
  // compile.
  const ProgramStart start{ShowHelp, ShowUsage, UseNormalColours,
                           [](Console& console) { ShowBanner(console, kTitle, kVersion, kDate); },
                           "wordfix"};
  return RunProgram(host, args, start, [&host](Console& console) {
    // The state begins here, its remembered answers empty.
    EditorState editor(console, host.memory, host.files);
    // Short memory ends the program here, before RunEditor could touch an unreserved table.
    editor.table = ReserveWordTable(console, host.memory);
    RunEditor(editor);
    ReleaseWordTable(console, editor.table);
  });
}

}  // namespace wordkit::editor
