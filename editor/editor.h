// The dictionary editor: its program-wide state and main routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "dictionary/text_line.h"
#include "editor/word_table.h"
#include "platform/file_handles.h"
#include "platform/host.h"

namespace wordkit::editor {

// The editor-wide state: created at start-up, alive until the program ends,
// read and written by the steps of the editing cycle.
struct EditorState {
  EditorState(Console& console, MemoryProbe& memory, DosFileSystem& files)
      : console(console), memory(memory), files(files), StartTime(console.startTime) {}

  // The host services the steps work through.
  Console& console;
  MemoryProbe& memory;
  DosFileSystem& files;
  // When the program started: the time the console took at start-up.
  const double& StartTime;

  bool AbortRequested = false;
  TextLine DictionaryName;
  // The host file that DictionaryName was bound to when it was accepted,
  // and what loading found there: saving replaces it only while it holds
  // just that.
  HostFile DictionaryFile;
  FileSnapshot LoadedDictionary;
  bool NameAccepted = false;
  std::uint32_t DictionaryFileTime = 0;
  // The words, and their number: Table.WordCount().
  WordTable Table;
  bool DictionaryTruncated = false;
  bool DictionaryChanged = false;
  TextLine LastDictionaryAnswer;
  TextLine LastWordFileAnswer;
  TextLine LastWordAnswer;
  bool FromKeyboard = false;
  TextLine WordFileName;
  HostFile WordFile;
};

// The whole program: start-up, the editing cycle and the exit. Gives the
// exit code.
int RunWordfix(const std::vector<std::string>& args, Host& host);

// The editing cycle, repeated until the user declines to go again.
void RunEditor(EditorState& editor);

// Asks a yes/no question under the editor's abort protocol.
bool AskEditorYesNo(EditorState& editor, const TextLine& question, char defaultLetter);

void UseNormalColours(Console& console);
void UseAlertColours(Console& console);

// Editor colour settings, also handed to the directory lister.
inline constexpr int kNormalText = 14;
inline constexpr int kNormalBackground = 0;
inline constexpr int kAlertText = 0;
inline constexpr int kAlertBackground = 14;

}  // namespace wordkit::editor
