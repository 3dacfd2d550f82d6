// How a step ended the program: the one place where tests catch the end
// that EndProgram and RunTimeError unwind with.
#pragma once

#include <gmock/gmock.h>

#include <optional>
#include <ostream>

#include "process/program_end.h"

namespace wordkit {

// An end as a failing test shows it.
inline void PrintTo(const ProgramEnd& end, std::ostream* out) {
  *out << "exit code " << end.exitCode << ", report \"" << end.report << "\"";
}

namespace testing {

// Runs `step`: the end of the program when the step ended it, nothing when
// it returned.
template <typename Step>
std::optional<ProgramEnd> EndOf(Step&& step) {
  try {
    step();
  } catch (const ProgramEnd& end) {
    return end;
  }
  return std::nullopt;
}

// Matches the result of EndOf when the program ended with `exitCode` and a
// report that `report` matches.
template <typename ReportMatcher>
auto Ended(int exitCode, ReportMatcher report) {
  return ::testing::Optional(
      ::testing::AllOf(::testing::Field("exitCode", &ProgramEnd::exitCode, exitCode),
                       ::testing::Field("report", &ProgramEnd::report, report)));
}
// The same, whatever the report.
inline auto Ended(int exitCode) { return Ended(exitCode, ::testing::_); }

}  // namespace testing
}  // namespace wordkit
