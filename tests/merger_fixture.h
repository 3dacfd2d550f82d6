// The merger run in-process with its transcript.
#pragma once

#include <string>
#include <vector>

#include "merger/merger.h"
#include "tests/program_run.h"

namespace wordkit::testing {

struct MergerFixture : ProgramRun {
  MergerFixture() : ProgramRun([](Host& host) { return merger::RunMerger({}, host); }) {}

  // The transcript after the banner and the reminder line.
  std::vector<std::string> AfterBanner() const {
    std::vector<std::string> lines = Lines();
    if (lines.size() >= 4) lines.erase(lines.begin(), lines.begin() + 4);
    return lines;
  }
};

}  // namespace wordkit::testing
