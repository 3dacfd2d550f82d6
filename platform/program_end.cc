#include "platform/program_end.h"

#include <cstring>

namespace wordkit {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode, {}}; }

void RunTimeError(int osError, std::string_view fileName) {
  std::string report = "RUN-TIME ERROR " + std::to_string(osError) + " (" +
                       std::strerror(osError) + ") ON FILE " + std::string(fileName);
  throw ProgramEnd{osError == 0 ? 1 : osError, report};
}

}  // namespace wordkit
