// The program main over the real machine: the self-check, the terminal or
// transcript, the keyboard, and the restoring of the terminal on every way out.
// A standard output that fails ends the program at its next wait for a key,
// or at its end, with a run-time error report on standard error and the
// error number as the exit code; one whose reader has gone ends it there
// by SIGPIPE, without a word. Too little memory to start, or to report a
// shortage on the screen, is said on standard error with exit code 1.
#pragma once

#include <string>
#include <vector>

#include "process/host.h"

namespace wordkit {

using ProgramBody = int (*)(const std::vector<std::string>& args, Host& host);

// `programName` is the name the self-check warning gives.
int RunHostProgram(int argc, char** argv, const char* programName, ProgramBody body);

}  // namespace wordkit
