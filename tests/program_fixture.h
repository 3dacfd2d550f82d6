// What a program or one of its steps runs on in a test: the screen model, a
// scripted keyboard, a fixed clock, memory that is always there, and drive
// C: over a fresh temporary directory whose current directory is C:\DICTS.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drive/dos_files.h"
#include "process/host.h"
#include "process/memory.h"
#include "terminal/keyboard.h"
#include "tests/console_fixture.h"
#include "tests/scripted_keyboard.h"

namespace wordkit::testing {

class AmpleMemory : public MemoryProbe {
 public:
  bool CanReserve(std::size_t) override { return true; }
};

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

// A recorded transcript as its lines: split at every line end, so text
// after the last one (the closing line of a normal end) is a line too.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The exact modification time of a host file, and setting it.
inline FileTime ModificationTime(const std::filesystem::path& path) {
  using namespace std::chrono;
  const auto since = file_clock::to_sys(std::filesystem::last_write_time(path)).time_since_epoch();
  const long long ns = duration_cast<nanoseconds>(since).count();
  return {ns / 1000000000, static_cast<long>(ns % 1000000000)};
}
inline void SetModificationTime(const std::filesystem::path& path, const FileTime& time) {
  using namespace std::chrono;
  const sys_time<nanoseconds> at{seconds(time.seconds) + nanoseconds(time.nanoseconds)};
  std::filesystem::last_write_time(path, file_clock::from_sys(at));
}

// `text` with each CR LF turned into a lone LF, the line end of a word list
// made on Unix.
inline std::string WithLineFeeds(const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
  return lines;
}

struct ProgramFixture : ConsoleFixture {
  ProgramFixture()
      : root(MakeRoot()),
        files(root.string(), (root / "dicts").string()),
        keyboard(keys),
        host{screen, keyboard, clock, memory, files} {
    host.standardOutput = [this](std::string_view text) { standardOutput += text; };
  }
  ~ProgramFixture() {
    std::error_code ignored;
    // Read-only bits set by a test must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
  }

  // A host file under C:\DICTS with the given bytes.
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = root / "dicts" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(root / "dicts" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(root / "dicts" / name);
  }

  static std::filesystem::path MakeRoot() {
    std::random_device random;
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wordkit-test-" + std::to_string(random()));
    std::filesystem::create_directories(path / "dicts");
    return path;
  }

  std::filesystem::path root;
  AmpleMemory memory;
  DosFileSystem files;
  std::string standardOutput;
  // The keys of `keys` as the host gives them to a whole program.
  HookedKeyboard keyboard;
  Host host;
};

}  // namespace wordkit::testing
