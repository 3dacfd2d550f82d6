// The file-name prompt that both programs ask their files at: asked until
// the name passes the name checks, then tested on the disk, and, for a file
// that must be there, a missing one reported with a directory listing
// offered. What differs between the prompts comes in as options.
#pragma once

#include <cstdint>
#include <functional>

#include "base/text_line.h"
#include "console/console.h"
#include "console/file_names.h"
#include "console/palette.h"

namespace wordkit {

class DosFileSystem;

struct FilePromptOptions {
  // The existence test, on the name as typed: which access a file must
  // allow to exist here, and whether its stamp is read.
  std::function<FileTest(const TextLine& name)> existenceTest;
  // Refuse a device name other than NUL as it is typed (IsDeviceName):
  // "DEVICE {name} IS NOT ACCEPTABLE HERE", and the prompt comes again. A
  // device named with a directory or an extension goes on to the existence
  // test, which knows which devices can be used here.
  bool refuseDevices = true;
  // A name whose file does not exist is reported, the directory lister is
  // offered, and the name is not accepted. Without it every name that
  // passes the checks is accepted, there or not.
  bool mustExist = true;
  // The colours the directory lister marks its prompt in.
  Palette palette{};
};

// What a file prompt gives.
struct FileAnswer {
  // The text the prompt's remembered answer becomes: the last non-empty
  // answer typed, as typed.
  TextLine remembered;
  // The name in the form the programs keep (AcceptedFileName), also for a
  // file that was not found, and the host file it was bound to.
  NamedFile file;
  // What the existence test found.
  bool exists = false;
  std::uint32_t stamp = 0;
  bool NameAccepted = false;
};

// Asks `prompt` (shown with "? " behind it) until the answer passes
// CheckFileName and, with `refuseDevices`, is no device name but NUL; each
// refusal is reported and rings the bell, and the refused answer comes back
// as the recall text for correction. `remembered` is the recall text of the
// first attempt. The name is then tested as typed and kept in its accepted
// form. A missing file that must exist rings the bell and is reported
// ("FILE {name} NOT FOUND or IS PROTECTED"); the question "DIRECTORY" then
// offers the lister, whose mask prompt recalls what the last attempt
// recalled.
FileAnswer AskFile(Console& console, const DosFileSystem& files, const TextLine& prompt,
                   const TextLine& remembered, const FilePromptOptions& options);

}  // namespace wordkit
