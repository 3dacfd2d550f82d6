// The editor run in-process with its transcript: every row as it is left,
// bells as byte 7 where they rang, just as the program writes it to a pipe.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "platform/keyboard.h"
#include "platform/transcript_output.h"
#include "tests/program_fixture.h"

namespace wordkit::testing {

// The scripted keys, with a hook that runs before each key is read: a test
// changes the disk at the moment a prompt is on the screen.
class HookedKeyboard : public Keyboard {
 public:
  explicit HookedKeyboard(ScriptedKeyboard& keys) : keys_(keys) {}
  bool KeyPressed() override { return keys_.KeyPressed(); }
  int ReadKey() override {
    if (beforeKey) beforeKey();
    return keys_.ReadKey();
  }
  void Flush() override { keys_.Flush(); }
  std::function<void()> beforeKey;

 private:
  ScriptedKeyboard& keys_;
};

struct EditorRunFixture : ProgramFixture {
  EditorRunFixture()
      : keyboard(keys),
        hookedHost{screen, keyboard, clock, memory, files},
        transcript(screen, [this](std::string_view text) { output += text; }) {
    hookedHost.standardOutput = host.standardOutput;
    screen.SetObserver(&transcript);
  }

  // Runs wordfix with `typed` as the keys; gives the exit code.
  int RunProgram(const std::string& typed) {
    keys.Add(typed);
    int code = editor::RunWordfix({}, hookedHost);
    screen.Finish();
    return code;
  }

  // The transcript as lines; bells stay in as "\a".
  std::vector<std::string> Lines() const { return SplitLines(output); }

  // The transcript from the first line that starts with `from` up to, not
  // including, the next line after it that starts with `to`.
  std::vector<std::string> Between(std::string_view from, std::string_view to) const {
    std::vector<std::string> all = Lines();
    std::vector<std::string> part;
    bool inside = false;
    for (const std::string& line : all) {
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

  // The attribute of the first cell of `text` on the screen, or -1.
  int AttributeOf(std::string_view text) const {
    for (int row = 0; row < kScreenRows; ++row) {
      std::size_t column = screen.RowText(row).find(text);
      if (column != std::string::npos) return screen.At(row, static_cast<int>(column)).attr;
    }
    return -1;
  }

  HookedKeyboard keyboard;
  Host hookedHost;
  TranscriptOutput transcript;
  std::string output;
};

// The dictionary text of `words`, CR LF after each.
inline std::string DictionaryText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += word + "\r\n";
  return text;
}

// `count` distinct four-letter words in word order: "aaaa", "aaab", ...
inline std::vector<std::string> FourLetterWords(int count) {
  std::vector<std::string> words;
  for (int n = 0; n < count; ++n) {
    std::string word(4, 'a');
    for (int i = 3, rest = n; i >= 0; --i, rest /= 26) word[i] = static_cast<char>('a' + rest % 26);
    words.push_back(word);
  }
  return words;
}

}  // namespace wordkit::testing
