// The file operations that no step checks itself. A step opens a file that
// its prompt found a moment before, and closes a file it only read: a
// failure of either is a fault of the host, not a decision of the program,
// and ends it with a run-time error report naming the file.
#pragma once

#include "base/text_line.h"
#include "drive/file_handles.h"
#include "drive/file_status.h"
#include "drive/host_file.h"

namespace wordkit {

// A named file open for reading, with the name its run-time reports show.
struct NamedInput {
  InputFile file;
  TextLine name;
};

NamedInput OpenOrRunTimeError(const NamedFile& file);
void CloseOrRunTimeError(NamedInput& input);
// The status of a file a step has open, read to compare with later.
FileStatus StatusOrRunTimeError(const NamedInput& input);
// A read of the input that failed with the host's error number `hostError`.
[[noreturn]] void ReadRunTimeError(const NamedInput& input, int hostError);

}  // namespace wordkit
