/*
 * Ends the program by throwing a ProgramEnd with an exit code and a report, so that destructors
 * run as the stack unwinds to its catcher; the open and close helpers turn a FileError into such a
 * throw.
 */
#include "platform/program_end.h"

#include <cstring>

#include "platform/dos_files.h"

namespace wordkit {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode, {}}; }

std::string RunTimeErrorReport(int osError, std::string_view fileName) {
  return "RUN-TIME ERROR " + std::to_string(osError) + " (" + std::strerror(osError) +
         ") ON FILE " + std::string(fileName);
}

void RunTimeError(int osError, std::string_view fileName) {
  // Exit code 0 would pass for success, so an osError of 0 ends with 1, while 5 ends with 5.
  throw ProgramEnd{osError == 0 ? 1 : osError, RunTimeErrorReport(osError, fileName)};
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
