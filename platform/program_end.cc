#include "platform/program_end.h"

#include <cstring>

#include "platform/dos_files.h"

namespace wordkit {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode, {}}; }

void RunTimeError(int osError, std::string_view fileName) {
  std::string report = "RUN-TIME ERROR " + std::to_string(osError) + " (" + std::strerror(osError) +
                       ") ON FILE " + std::string(fileName);
  throw ProgramEnd{osError == 0 ? 1 : osError, report};
}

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
