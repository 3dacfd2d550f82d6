#include "merger/ask_merge_file.h"

#include "console/file_names.h"
#include "console/reserved_extensions.h"
#include "console/show_directory.h"
#include "platform/dos_files.h"

namespace wordkit::merger {
namespace {

constexpr std::int16_t kLastColumn = 79;
constexpr std::int16_t kDirectoryPageEntries = 80;

// The same file under another name: another spelling is caught by the
// names, a hard or symbolic link only by the file system.
bool IsInputDictionary(MergerState& merger, const TextLine& name, const HostFile& file) {
  const struct {
    const TextLine& name;
    const HostFile& file;
  } inputs[] = {{merger.FirstDictionaryName, merger.FirstDictionaryFile},
                {merger.SecondDictionaryName, merger.SecondDictionaryFile}};
  for (const auto& input : inputs) {
    if (!input.name.empty() && IsSameFileName(name, file, input.name, input.file)) return true;
  }
  return false;
}

}  // namespace

void AskInputDictionary(MergerState& merger, const TextLine& prompt, TextLine& name, HostFile& file,
                        bool& nameAccepted) {
  Console& console = merger.console;
  TextLine& lastAnswer =
      prompt == "FIRST DICTIONARY " ? merger.LastFirstAnswer : merger.LastSecondAnswer;
  TextLine lastMask;
  const TextLine answer =
      AskUsableFileName(console, merger.files, prompt, lastAnswer, true, lastMask);

  nameAccepted = true;
  const bool exists = FileExists(merger.files, answer, file);
  name = AcceptedFileName(merger.files, answer, file);
  if (exists) return;

  console.Beep();
  nameAccepted = false;
  console.WriteLine("FILE " + name + " NOT FOUND or IS PROTECTED");
  if (AskMergerYesNo(merger, "DIRECTORY", 'N'))
    ShowDirectory(console, merger.files, kDirectoryPageEntries, kNormalText, kNormalBackground,
                  kAlertText, kAlertBackground, kLastColumn, lastMask);
}

void AskMergedDictionary(MergerState& merger, const TextLine& prompt, TextLine& name,
                         HostFile& file, bool& nameAccepted) {
  Console& console = merger.console;
  // Devices are allowed here: "con" writes into the window, "nul" nowhere.
  TextLine offered;
  const TextLine answer =
      AskUsableFileName(console, merger.files, prompt, merger.LastMergedAnswer, false, offered);
  // Bound before the duplicate test, so that a link to an input is caught.
  const bool exists = FileExists(merger.files, answer, file);
  name = AcceptedFileName(merger.files, answer, file);
  if (IsInputDictionary(merger, name, file)) {
    console.Beep();
    console.WriteLine("DUPLICATE FILE NAME " + name);
    nameAccepted = false;
    return;
  }
  nameAccepted = true;
  if (exists && !IsConsoleName(name)) {
    console.WriteLine("FILE " + name + " ALREADY EXISTS");
    nameAccepted = AskMergerYesNo(merger, "OVERWRITE", 'N');
  }
}

void AskMergeFile(MergerState& merger, const TextLine& prompt, MergeFileKind kind, TextLine& name,
                  HostFile& file, bool& nameAccepted) {
  if (kind == MergeFileKind::kInputDictionary)
    AskInputDictionary(merger, prompt, name, file, nameAccepted);
  else
    AskMergedDictionary(merger, prompt, name, file, nameAccepted);
  if (!nameAccepted) return;

  // An input may be named anything; the merged dictionary must not look
  // like a backup or a program.
  TextLine rest;
  if (kind == MergeFileKind::kMergedDictionary && FindReservedExtension(name, rest)) {
    merger.console.WriteLine("EXTENSION " + rest + " IS RESERVED");
    merger.console.Beep();
    nameAccepted = false;
    return;
  }
  if (LowerCase(name).find(".dny") != TextLine::npos) return;
  merger.console.WriteLine("WARNING: NOT A .DNY FILE");
  nameAccepted = AskMergerYesNo(merger, "ACCEPT", 'Y');
}

}  // namespace wordkit::merger
