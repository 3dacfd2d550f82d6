#include "merger/merge_dictionaries.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/file_names.h"
#include "drive/dos_files.h"
#include "drive/replacement_file.h"
#include "process/file_errors.h"
#include "process/program_end.h"

namespace wordkit::merger {
namespace {

// What the merge shows as it runs, on the console: the merged words when
// the console is the merged dictionary, and the new words when they are
// echoed.
class ConsoleSink final : public MergeSink {
 public:
  explicit ConsoleSink(Console& console) : console_(console) {}
  void ShowMergedWord(std::string_view word) override { console_.WriteLine(word); }
  void ShowNewWord(std::string_view word) override {
    console_.WriteLine("ADDING " + TextLine(word));
  }

 private:
  Console& console_;
};

// Ends a merge at a fault, after its message: `closeFiles` closes both
// inputs and throws away what the merged dictionary got so far, and tells
// whether a file was discarded (a device never is). Then the program ends.
[[noreturn]] void AbortMerge(Console& console, const TextLine& mergedDictionaryName,
                             const std::function<bool()>& closeFiles) {
  if (closeFiles()) console.Write("FILE " + mergedDictionaryName + " DISCARDED, ");
  console.WriteLine("WORDJOIN ABORTED");
  EndProgram(0);
}

// Whether an input file is not as it was when it was opened: written to,
// cut short or given another time. A device never changes.
bool ChangedSinceOpened(const NamedInput& input, const FileStatus& opened) {
  if (opened.kind != FileStatus::Kind::kRegular) return false;
  const FileResult<FileStatus> now = input.file.Status();
  return !now || !now->Unchanged(opened);
}

[[noreturn]] void ReportFailedClose(Console& console, const TextLine& mergedDictionaryName) {
  console.WriteLine("FAILED TO CLOSE " + mergedDictionaryName + " PROPERLY");
  console.WriteLine("DISK FULL(?), FILE MAY BE TRUNCATED");
  EndProgram(0);
}

void ReportAccessDenied(Console& console, const TextLine& mergedDictionaryName) {
  console.WriteLine("ACCESS TO " + mergedDictionaryName + " DENIED BY MS-DOS");
  console.Beep();
}

// What is at the merged file's name, as its install compares it: the
// entry there, a link not followed, and whether the merged file may take
// its place.
struct NameSeen {
  FileStatus status;
  bool replaceable = false;
};

NameSeen SeenAt(const HostFile& file, const FileStatus& status) {
  return {status, static_cast<bool>(MayReplace(file, status))};
}

// Whether what is at the name now is what was seen there: the same file
// with the same words, which can still be replaced or still cannot.
bool SameAsSeen(const NameSeen& now, const NameSeen& seen) {
  if (now.status.kind != seen.status.kind) return false;
  if (now.status.kind == FileStatus::Kind::kMissing) return true;
  return now.status.Unchanged(seen.status) && now.replaceable == seen.replaceable;
}

// Puts the finished merged file in the place of its name, under the lock
// of its directory. It replaces only what the user agreed to: the file
// that its prompt found, as the prompt saw it, or nothing. Anything else
// at the name (a file that has appeared, or been written to or replaced
// since) is asked about again, without the lock, and after a yes compared
// again with what was there when the question was asked. Only a regular
// file that is not read-only is replaced, or a symbolic link as a name;
// the merged file takes its permissions and owner. What cannot be replaced
// (a read-only file, a FIFO, a device or a directory, a directory removed)
// is denied. False when the merged file was not put in place, after saying
// why; it is then discarded.
bool InstallMergedFile(MergerState& merger, ReplacementFile& mergedFile) {
  Console& console = merger.console;
  const HostFile& target = merger.mergedDictionary.host;
  const TextLine& mergedDictionaryName = merger.MergedDictionaryName();
  bool finished = false;
  // Flushed to disk once, whatever the rounds: a new version of the file
  // that it replaces has taken that file's permissions first.
  const auto finish = [&] {
    if (!finished && !mergedFile.Finish()) ReportFailedClose(console, mergedDictionaryName);
    finished = true;
  };
  NameSeen agreed;
  if (merger.mergedDictionaryExists) agreed = SeenAt(target, target.status);
  for (;;) {
    DirectoryLock lock = Lock(target);
    FileResult<> installed = FileError{};
    // Where nothing was agreed to, the rename that never replaces a file
    // tells whether one has taken the name.
    const bool nothingAgreed = agreed.status.kind == FileStatus::Kind::kMissing;
    if (nothingAgreed) {
      finish();
      installed = mergedFile.Install(false);
      if (installed) return true;
    }
    if (!nothingAgreed || installed.Error().hostError == EEXIST) {
      const FileResult<FileStatus> status = StatusAtName(target);
      // A name that cannot even be looked at cannot be replaced.
      const NameSeen now = status ? SeenAt(target, *status) : NameSeen{{}, false};
      const bool occupied = !status || now.status.kind != FileStatus::Kind::kMissing;
      // What cannot be replaced is not asked about: no answer could let it.
      if (!now.replaceable) {
        lock.Release();
        mergedFile.Discard();
        ReportAccessDenied(console, mergedDictionaryName);
        return false;
      }
      if (occupied && !SameAsSeen(now, agreed)) {
        lock.Release();
        console.WriteLine("FILE " + mergedDictionaryName + " ALREADY EXISTS");
        if (!AskMergerYesNo(merger, "OVERWRITE", 'N')) {
          mergedFile.Discard();
          return false;
        }
        agreed = now;
        continue;
      }
      // Gone since: the name is taken as a new one.
      if (!occupied) {
        agreed = {};
        continue;
      }
      if (now.status.kind == FileStatus::Kind::kRegular &&
          !mergedFile.TakePermissionsOf(now.status))
        ReportFailedClose(console, mergedDictionaryName);
      finish();
      installed = mergedFile.Install(true);
      if (installed) return true;
    }
    const FileError& error = installed.Error();
    lock.Release();
    // A rename the host refuses, or a directory removed meanwhile, is no
    // full disk: the file cannot be made.
    if (error.dosError == kDosAccessDenied || DirectoryRemoved(target)) {
      mergedFile.Discard();
      ReportAccessDenied(console, mergedDictionaryName);
      return false;
    }
    ReportFailedClose(console, mergedDictionaryName);
  }
}

// The input whose file has changed since it was opened, checked in order;
// nothing when neither has.
struct OpenedInput {
  const NamedInput& input;
  const FileStatus& opened;
};
const TextLine* ChangedInput(const OpenedInput (&inputs)[2]) {
  for (const OpenedInput& input : inputs)
    if (ChangedSinceOpened(input.input, input.opened)) return &input.input.name;
  return nullptr;
}

}  // namespace

void ReportMergeFault(Console& console, const MergeFault& fault,
                      const TextLine& mergedDictionaryName) {
  switch (fault.kind) {
    case MergeFault::Kind::kOrderError:
      console.WriteLine("FATAL ALPHABETICAL ORDER ERROR: WORD " + fault.word + " PRECEEDS " +
                        fault.previousWord);
      break;
    case MergeFault::Kind::kBadCharacter:
      console.WriteLine("FATAL ERROR: WORD " + fault.word + " INCLUDES CHARACTER " +
                        std::string(1, fault.badCharacter));
      break;
    case MergeFault::Kind::kWriteFailed:
      console.WriteLine("I/O ERROR IN WRITING TO " + mergedDictionaryName);
      console.WriteLine("DISK FULL?");
      break;
    case MergeFault::Kind::kReadFailed:
      // MergeDictionaries ends the program with a run-time error report
      // first.
      break;
  }
  console.Beep();
}

void ReportMergedFile(Console& console, const TextLine& mergedDictionaryName,
                      std::int64_t mergedWordCount) {
  console.WriteLine("FILE " + mergedDictionaryName + " READY ");
  console.WriteLine("CONTAINS " + std::to_string(mergedWordCount) + " WORDS");
}

void MergeDictionaries(MergerState& merger) {
  Console& console = merger.console;
  const TextLine& mergedDictionaryName = merger.MergedDictionaryName();
  const bool echoNewWords = merger.EchoNewWords;

  // The prompts found both inputs a moment ago; failing to open one now is
  // not a decision the merge makes.
  NamedInput first = OpenOrRunTimeError(merger.firstDictionary);
  NamedInput second = OpenOrRunTimeError(merger.secondDictionary);
  // Nothing asks the inputs' CRCs: a change during the merge shows in their
  // status.
  first.file.ForgoCrc();
  second.file.ForgoCrc();
  const FileStatus firstOpened = StatusOrRunTimeError(first);
  const FileStatus secondOpened = StatusOrRunTimeError(second);
  auto closeInputs = [&] {
    CloseOrRunTimeError(first);
    CloseOrRunTimeError(second);
  };

  // The merged file is written beside its name and renamed over it only
  // when complete: a fault, a failed close or a kill leaves whatever file
  // had that name as it was. NUL is written directly.
  const bool consoleFlag = IsConsoleName(mergedDictionaryName);
  ReplacementFile mergedFile;
  std::optional<TextWriter> mergedWriter;
  if (!consoleFlag) {
    FileResult<ReplacementFile> replacement = Replace(merger.mergedDictionary.host);
    if (!replacement) {
      console.WriteLine("ACCESS TO " + mergedDictionaryName + " DENIED BY MS-DOS");
      console.Beep();
      closeInputs();
      return;
    }
    mergedFile = *std::move(replacement);
    mergedWriter.emplace(mergedFile.Sink(), kMergeBufferSize);
  }
  const bool isDevice = consoleFlag || merger.mergedDictionary.host.IsDevice();

  if (!echoNewWords && !consoleFlag) console.WriteLine("Wait ...");

  TextReader firstReader(first.file, kMergeBufferSize);
  TextReader secondReader(second.file, kMergeBufferSize);
  ConsoleSink sink(console);
  MergeStreams merge(firstReader, secondReader, mergedWriter ? &*mergedWriter : nullptr,
                     echoNewWords, sink);
  auto closeForAbort = [&] {
    closeInputs();
    mergedFile.Discard();
    return !isDevice;
  };

  const MergeOutcome outcome = MergeWords(merge);
  // An input that could not be read ends the program as at once, before
  // anything else is said or closed.
  if (outcome.fault && outcome.fault->kind == MergeFault::Kind::kReadFailed) {
    ReadRunTimeError(outcome.fault->input == MergeInput::kFirst ? first : second,
                     outcome.fault->hostError);
  }
  const OpenedInput inputs[] = {{first, firstOpened}, {second, secondOpened}};
  const auto abortAt = [&](const MergeFault& fault) {
    ReportMergeFault(console, fault, mergedDictionaryName);
    AbortMerge(console, mergedDictionaryName, closeForAbort);
  };
  MergeFault writeFailed;
  writeFailed.kind = MergeFault::Kind::kWriteFailed;
  if (outcome.fault && outcome.fault->kind == MergeFault::Kind::kWriteFailed) abortAt(writeFailed);

  // What is left in the buffer goes out now, as the close sends it, also
  // before a word fault: text files written through buffers of 4096 bytes
  // would have sent all but the last piece of it already, and a full disk
  // that shows before that piece is a failed write, whatever came after.
  const bool flushed = consoleFlag || mergedWriter->Flush();
  if (!flushed && mergedWriter->FailedBeforeLastPiece()) abortAt(writeFailed);

  // An input that was written to while it was read may have ended early,
  // in the middle of a line, or given words of two versions: nothing of it
  // is to be trusted, and its change is the cause of any fault it led to.
  if (const TextLine* changed = ChangedInput(inputs)) {
    console.WriteLine("FATAL ERROR: " + *changed + " CHANGED DURING THE MERGE");
    console.Beep();
    AbortMerge(console, mergedDictionaryName, closeForAbort);
  }
  if (outcome.fault) abortAt(*outcome.fault);

  closeInputs();
  if (!consoleFlag) {
    // A failure in the last piece, of the flush to disk, of the rename or of
    // the directory's flush means the new version is not whole.
    if (!flushed) ReportFailedClose(console, mergedDictionaryName);
    if (!InstallMergedFile(merger, mergedFile)) return;
  }
  ReportMergedFile(console, mergedDictionaryName, outcome.MergedWordCount);
}

}  // namespace wordkit::merger