/*
 * Builds the ProgramEnd that carries exit code and report; EndProgram and RunTimeError throw it,
 * while OutOfMemoryEnd returns it to its caller.
 */
#include "process/program_end.h"

#include <cerrno>
#include <cstring>

namespace wordkit {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode, {}}; }

std::string RunTimeErrorReport(int osError, std::string_view fileName) {
  return "RUN-TIME ERROR " + std::to_string(osError) + " (" + std::strerror(osError) +
         ") ON FILE " + std::string(fileName);
}

ProgramEnd OutOfMemoryEnd() {
  return ProgramEnd{
      ENOMEM, "RUN-TIME ERROR " + std::to_string(ENOMEM) + " (" + std::strerror(ENOMEM) + ")"};
}

void RunTimeError(int osError, std::string_view fileName) {
  // Error number 0 becomes exit code 1, so the failure does not look like success, though the
  // report still prints 0.
  throw ProgramEnd{osError == 0 ? 1 : osError, RunTimeErrorReport(osError, fileName)};
}

}  // namespace wordkit
