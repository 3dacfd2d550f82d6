// Ending the program from inside a step.
//
// A step that ends the program calls EndProgram, which unwinds to the
// program's main routine; main restores the terminal and returns the code.
// Nothing else ends the process, so a whole program can run inside a test.
#pragma once

#include <string>
#include <string_view>

namespace wordkit {

struct ProgramEnd {
  int exitCode = 0;
  // For a run-time error: the report that main writes on the screen before
  // it ends (empty otherwise).
  std::string report;
};

[[noreturn]] void EndProgram(int exitCode);

// Ends the program after a file operation that no step checks itself failed:
// the report names the file, the operating system's error number and its
// text, and that number becomes the exit code.
[[noreturn]] void RunTimeError(int osError, std::string_view fileName);

// The end of a program that failed to reserve memory after its screen was
// prepared: the run-time error of ENOMEM, "RUN-TIME ERROR 12 (Cannot
// allocate memory)", whose number is the exit code.
ProgramEnd OutOfMemoryEnd();

// The text of that report, for an end that cannot go through RunTimeError
// (a failed standard output, reported on standard error once the program
// has ended).
std::string RunTimeErrorReport(int osError, std::string_view fileName);

}  // namespace wordkit
