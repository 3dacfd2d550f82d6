/*
 * Turns a failed open, close, status query or read into a RunTimeError carrying the host's error
 * number and the input's name.
 */
#include "process/file_errors.h"

#include "process/program_end.h"

namespace wordkit {

NamedInput OpenOrRunTimeError(const NamedFile& file) {
  FileResult<InputFile> input = OpenRead(file.host);
  // RunTimeError throws and does not return, so the dereference below is reached only with an open
  // file.
  if (!input) RunTimeError(input.Error().hostError, file.name);
  return {*std::move(input), file.name};
}

void CloseOrRunTimeError(NamedInput& input) {
  if (const FileResult<> closed = input.file.Close(); !closed)
    RunTimeError(closed.Error().hostError, input.name);
}

FileStatus StatusOrRunTimeError(const NamedInput& input) {
  const FileResult<FileStatus> status = input.file.Status();
  if (!status) RunTimeError(status.Error().hostError, input.name);
  return *status;
}

void ReadRunTimeError(const NamedInput& input, int hostError) {
  RunTimeError(hostError, input.name);
}

}  // namespace wordkit
