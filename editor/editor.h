// The dictionary editor: its program-wide state and main routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_line.h"
#include "console/console.h"
#include "console/file_names.h"
#include "console/palette.h"
#include "drive/host_file.h"
#include "editor/word_table.h"
#include "process/host.h"

namespace wordkit::editor {

// The editor-wide state: created at start-up, alive until the program ends,
// read and written by the steps of the editing cycle.
struct EditorState {
  EditorState(Console& console, MemoryProbe& memory, DosFileSystem& files)
      : console(console), memory(memory), files(files) {}
  // The host services the steps work through. The console holds StartTime
  // and AbortRequested.
  Console& console;
  MemoryProbe& memory;
  DosFileSystem& files;

  // The dictionary as its prompt took it: its shown name, DictionaryName,
  // and the host file that the name was bound to.
  NamedFile dictionary;
  const TextLine& DictionaryName() const { return dictionary.name; }
  // What loading found in the dictionary's file, or the last look at the save
  // that found it changed: saving replaces it only while it holds just
  // that.
  FileSnapshot loadedDictionary;
  std::uint32_t DictionaryFileTime = 0;
  // The words, and their number: table.WordCount().
  WordTable table;
  bool DictionaryTruncated = false;
  bool DictionaryChanged = false;
  // The remembered answers of the two file prompts, which AskFileName
  // alone recalls and writes, each under its tag.
  TextLine LastDictionaryAnswer;
  TextLine LastWordFileAnswer;
  TextLine LastWordAnswer;
  bool FromKeyboard = false;
  // The word file as its prompt took it; its name is WordFileName, which
  // only its run-time reports show.
  NamedFile wordFile;
};

// The whole program: start-up, the editing cycle and the exit. Gives the
// exit code.
int RunWordfix(const std::vector<std::string>& args, Host& host);

// The editing cycle, repeated until the user declines to go again.
void RunEditor(EditorState& editor);

// Reserves the word table, after the line "Wait... reserving dynamic
// memory". The memory is tested first: when less than kMinFreeMemory is
// free, or the table itself cannot be had, the program ends (exit code 0)
// after a beep and the line "OUT OF MEMORY".
WordTable ReserveWordTable(Console& console, MemoryProbe& memory);

// Writes the line "Wait... releasing dynamic memory" and gives the table back.
void ReleaseWordTable(Console& console, WordTable& table);

// Asks a yes/no question on the editor's console.
bool AskEditorYesNo(EditorState& editor, const TextLine& question, char defaultLetter);

// The editor's colours: yellow on black, alerts black on brown. The
// directory lister that its file prompts offer marks its prompt in them.
inline constexpr Palette kColours = {
    .normalText = 14, .normalBackground = 0, .alertText = 0, .alertBackground = 14};

void UseNormalColours(Console& console);
void UseAlertColours(Console& console);

}  // namespace wordkit::editor
