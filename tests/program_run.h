// A whole program run in-process with its transcript: every row of the
// window as it is left, bells as "\a" where they rang, just as the program
// writes it to a pipe.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process/host.h"
#include "terminal/transcript_output.h"
#include "tests/program_fixture.h"

namespace wordkit::testing {

// The closing line under the fixed clock.
inline const std::string kClosingLine = " DATE: Sun-1-January-1980 00:00:00   ELAPSED: 00:00:00.00";

// Answers typed at the prompts, each followed by Enter.
inline std::string Answers(std::initializer_list<std::string_view> answers) {
  std::string keys;
  for (std::string_view answer : answers) {
    keys += answer;
    keys += '\r';
  }
  return keys;
}

// The transcript, with a hook that runs as each row is left: a test
// changes the disk at the moment a line has been written, while the
// program works on.
class HookedTranscript : public TranscriptOutput {
 public:
  using TranscriptOutput::TranscriptOutput;
  void RowLeft(int row) override {
    TranscriptOutput::RowLeft(row);
    if (afterRow) afterRow(row);
  }
  std::function<void(int row)> afterRow;
};

struct ProgramRun : ProgramFixture {
  // The program, started without arguments on the fixture's host.
  using Program = std::function<int(Host&)>;

  explicit ProgramRun(Program program)
      : transcript(screen, [this](std::string_view text) { output += text; }),
        program_(std::move(program)) {
    screen.SetObserver(&transcript);
  }
  ~ProgramRun() { screen.SetObserver(nullptr); }

  // Runs the program with `typed` as the keys; gives the exit code.
  int RunProgram(std::string_view typed) {
    keys.Add(typed);
    int code = program_(host);
    screen.Finish();
    return code;
  }

  // The transcript as lines; bells stay in as "\a".
  std::vector<std::string> Lines() const { return SplitLines(output); }

  // The transcript from the first line that starts with `from` up to, not
  // including, the next line after it that starts with `to`.
  std::vector<std::string> Between(std::string_view from, std::string_view to) const {
    std::vector<std::string> part;
    bool inside = false;
    for (const std::string& line : Lines()) {
      std::string_view plain = line;
      while (!plain.empty() && plain.front() == '\a') plain.remove_prefix(1);
      if (inside && plain.starts_with(to)) break;
      if (!inside && plain.starts_with(from)) inside = true;
      if (inside) part.push_back(line);
    }
    return part;
  }

  // The host path of a name under C:\DICTS.
  std::filesystem::path HostPath(const std::string& name) const { return root / "dicts" / name; }

  // The names in C:\DICTS, so that a test sees any file left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(root / "dicts"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The attribute of the first cell of `text` on the screen, or -1.
  int AttributeOf(std::string_view text) const {
    for (int row = 0; row < kScreenRows; ++row) {
      std::size_t column = screen.RowText(row).find(text);
      if (column != std::string::npos) return screen.At(row, static_cast<int>(column)).attr;
    }
    return -1;
  }

  std::string output;
  HookedTranscript transcript;

 private:
  Program program_;
};

}  // namespace wordkit::testing
