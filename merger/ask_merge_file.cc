#include "merger/ask_merge_file.h"

#include <optional>

#include "console/file_names.h"
#include "console/reserved_extensions.h"
#include "drive/dos_files.h"

namespace wordkit::merger {
namespace {

// The same file under another name: another spelling is caught by the
// names, a hard or symbolic link only by the file system.
bool IsInputDictionary(const MergerState& merger, const NamedFile& file) {
  for (const NamedFile* input : {&merger.firstDictionary, &merger.secondDictionary}) {
    if (!input->name.empty() && IsSameFileName(file, *input)) return true;
  }
  return false;
}

// The merger's prompts: existence tested with read-only access, so that a
// read-only file exists; an input with the access of a file to be read,
// the merged dictionary with that of a name a new file would write over.
FilePromptOptions PromptOptions(const MergerState& merger, OpenAccess access) {
  FilePromptOptions options;
  options.existenceTest = [&files = merger.files, access](const TextLine& name) {
    return FileExists(files, name, access);
  };
  options.palette = kColours;
  return options;
}

}  // namespace

FileAnswer AskInputDictionary(MergerState& merger, const TextLine& prompt, MergePrompt which) {
  const TextLine& lastAnswer =
      which == MergePrompt::kFirstDictionary ? merger.LastFirstAnswer : merger.LastSecondAnswer;
  return AskFile(merger.console, merger.files, prompt, lastAnswer,
                 PromptOptions(merger, OpenAccess::kReadOnly));
}

FileAnswer AskMergedDictionary(MergerState& merger, const TextLine& prompt) {
  Console& console = merger.console;
  // Devices are allowed here: "con" writes into the window, "nul" nowhere,
  // and every device is there to be written over. A name is bound before
  // the duplicate test, so that a link to an input is caught, and is taken
  // whether or not its file exists.
  FilePromptOptions options = PromptOptions(merger, OpenAccess::kOverwrite);
  options.refuseDevices = false;
  options.mustExist = false;
  FileAnswer answer = AskFile(console, merger.files, prompt, merger.LastMergedAnswer, options);
  if (IsInputDictionary(merger, answer.file)) {
    console.Beep();
    console.WriteLine("DUPLICATE FILE NAME " + answer.file.name);
    answer.NameAccepted = false;
    return answer;
  }
  if (answer.exists && !IsConsoleName(answer.file.name)) {
    console.WriteLine("FILE " + answer.file.name + " ALREADY EXISTS");
    answer.NameAccepted = AskMergerYesNo(merger, "OVERWRITE", 'N');
  }
  return answer;
}

FileAnswer AskMergeFile(MergerState& merger, const TextLine& prompt, MergePrompt which) {
  const bool merged = which == MergePrompt::kMergedDictionary;
  FileAnswer answer =
      merged ? AskMergedDictionary(merger, prompt) : AskInputDictionary(merger, prompt, which);
  if (!answer.NameAccepted) return answer;

  // An input may be named anything; the merged dictionary must not look
  // like a backup or a program.
  if (merged) {
    if (const std::optional<TextLine> rest = FindReservedExtension(answer.file.name)) {
      merger.console.WriteLine("EXTENSION " + *rest + " IS RESERVED");
      merger.console.Beep();
      answer.NameAccepted = false;
      return answer;
    }
  }
  if (LowerCase(answer.file.name).find(".dny") != TextLine::npos) return answer;
  merger.console.WriteLine("WARNING: NOT A .DNY FILE");
  answer.NameAccepted = AskMergerYesNo(merger, "ACCEPT", 'Y');
  return answer;
}

}  // namespace wordkit::merger
