#include "process/file_errors.h"

#include "process/program_end.h"

namespace wordkit {

InputFile OpenOrRunTimeError(const HostFile& file, std::string_view fileName) {
  FileResult<InputFile> input = OpenRead(file);
  if (!input) RunTimeError(input.Error().hostError, fileName);
  return *std::move(input);
}

void CloseOrRunTimeError(FileHandle& file, std::string_view fileName) {
  if (const FileResult<> closed = file.Close(); !closed)
    RunTimeError(closed.Error().hostError, fileName);
}

FileStatus StatusOrRunTimeError(const InputFile& file, std::string_view fileName) {
  const FileResult<FileStatus> status = file.Status();
  if (!status) RunTimeError(status.Error().hostError, fileName);
  return *status;
}

}  // namespace wordkit
