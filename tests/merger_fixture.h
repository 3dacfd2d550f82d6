// The merger run in-process with its transcript recorded: every row of the
// window as it is left, bells as "\a" where they rang.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "merger/merger.h"
#include "platform/transcript_output.h"
#include "tests/program_fixture.h"

namespace wordkit::testing {

// The closing line under the fixed clock.
inline const std::string kClosingLine = " DATE: Sun-1-January-1980 00:00:00   ELAPSED: 00:00:00.00";

struct MergerFixture : ProgramFixture {
  MergerFixture() : transcript(screen, [this](std::string_view text) { output += text; }) {
    screen.SetObserver(&transcript);
  }
  ~MergerFixture() { screen.SetObserver(nullptr); }

  // Runs the merger without arguments on `keyCodes`; gives the exit code.
  int Run(std::string_view keyCodes) {
    keys.Add(keyCodes);
    int code = merger::RunMerger({}, host);
    transcript.Finish();
    return code;
  }

  // The transcript after the banner and the reminder line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = SplitLines(output);
    if (lines.size() >= 4) lines.erase(lines.begin(), lines.begin() + 4);
    return lines;
  }

  // The names in C:\DICTS, so that a test sees any file left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(root / "dicts"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string output;
  TranscriptOutput transcript;
};

// Answers joined by Enter, each followed by it.
inline std::string Answers(std::initializer_list<std::string_view> answers) {
  std::string keys;
  for (std::string_view answer : answers) {
    keys += answer;
    keys += '\r';
  }
  return keys;
}

}  // namespace wordkit::testing
