/*
 * Repeats a file prompt until the typed name passes the name checks, then runs the caller's
 * existence test once and packs the result into a FileAnswer. A missing file does not restart the
 * prompt: the caller sees NameAccepted false and can ask again.
 */
#include "console/ask_file.h"

#include "console/ask_yes_no.h"
#include "console/edreabln.h"
#include "console/show_directory.h"
#include "drive/dos_files.h"

namespace wordkit {
namespace {

constexpr std::int16_t kDirectoryPageEntries = 80;
constexpr std::int16_t kMaxColumn = 79;

}  // namespace

FileAnswer AskFile(Console& console, const DosFileSystem& files, const TextLine& prompt,
                   const TextLine& remembered, const FilePromptOptions& options) {
  FileAnswer answer;
  answer.remembered = remembered;
  // The recall text of the attempt in hand: the mask that the directory
  // lister offers first.
  TextLine offered;
  TextLine typed;
  for (;;) {
    // Taken before the new answer overwrites the remembered one, so the lister later offers the
    // text recalled at this attempt, not the name just found missing.
    offered = answer.remembered;
    typed = AskAgainOnAbort(console, prompt + "? ", offered);
    if (!typed.empty()) answer.remembered = typed;
    bool ok = CheckFileName(console, typed);
    if (ok && options.refuseDevices && IsDeviceName(typed) && LowerCase(typed) != "nul") {
      console.WriteLine("DEVICE " + typed + " IS NOT ACCEPTABLE HERE");
      ok = false;
    }
    if (ok) break;
    console.Beep();
  }

  // Called without a check, so existenceTest must be set; an empty std::function throws.
  const FileTest test = options.existenceTest(typed);
  answer.file = {AcceptedFileName(files, typed, test.file), test.file};
  answer.exists = test.exists;
  answer.stamp = test.stamp;
  answer.NameAccepted = true;
  if (test.exists || !options.mustExist) return answer;

  console.Beep();
  answer.NameAccepted = false;
  console.WriteLine("FILE " + answer.file.name + " NOT FOUND or IS PROTECTED");
  if (AskYesNo(console, "DIRECTORY", 'N'))
    ShowDirectory(console, files, kDirectoryPageEntries, options.palette, kMaxColumn, offered);
  return answer;
}

}  // namespace wordkit
