// The two file operations that no step checks itself. A step opens a file
// that its prompt found a moment before, and closes a file it only read:
// a failure of either is a fault of the host, not a decision of the
// program, and ends it with a run-time error report naming `fileName`.
#pragma once

#include <string_view>

#include "drive/file_handles.h"
#include "drive/file_status.h"
#include "drive/host_file.h"

namespace wordkit {

InputFile OpenOrRunTimeError(const HostFile& file, std::string_view fileName);
void CloseOrRunTimeError(FileHandle& file, std::string_view fileName);
// The status of a file a step has open, read to compare with later.
FileStatus StatusOrRunTimeError(const InputFile& file, std::string_view fileName);

}  // namespace wordkit
