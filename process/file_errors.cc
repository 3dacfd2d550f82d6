#include "process/file_errors.h"

#include "process/program_end.h"

namespace wordkit {

void OpenOrRunTimeError(const DosFileSystem& files, const HostFile& file, InputFile& input,
                        std::string_view fileName) {
  FileError error;
  if (!files.OpenRead(file, input, error)) RunTimeError(error.hostError, fileName);
}

void CloseOrRunTimeError(FileHandle& file, std::string_view fileName) {
  FileError error;
  if (!file.Close(error)) RunTimeError(error.hostError, fileName);
}

}  // namespace wordkit
