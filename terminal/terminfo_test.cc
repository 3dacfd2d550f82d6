/*
 * Tests the parser on entries built in memory and the lookup on files in a temporary directory.
 * Entry and WithErase make the bytes for both. The lookup test changes TERMINFO, which the whole
 * process shares, so it puts the variable back before it removes its files.
 */
#include "terminal/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace wordkit {
namespace {

// A compiled entry: the header (little-endian 16-bit numbers), the names
// with their NUL, and `booleans` as given; no numbers or strings.
std::string Entry(int magic, const std::string& booleans, const std::string& names = "xt|test") {
  std::string entry;
  auto put = [&entry](int n) {
    entry.push_back(static_cast<char>(n & 0xFF));
    entry.push_back(static_cast<char>((n >> 8) & 0xFF));
  };
  put(magic);
  // The size counts the NUL: "xt|test" gives 8, so the booleans start at byte 20.
  put(static_cast<int>(names.size() + 1));
  put(static_cast<int>(booleans.size()));
  // The other three header numbers stay zero; the parser does not read them.
  put(0);
  put(0);
  put(0);
  entry += names;
  entry.push_back('\0');
  entry += booleans;
  return entry;
}

std::string WithErase(bool erase, int count = 30) {
  std::string booleans(static_cast<std::size_t>(count), '\0');
  // With a count of 28 the last place is 27, so `erase` has no effect and the string stays all
  // zero.
  if (count > 28) booleans[28] = erase ? 1 : 0;
  return booleans;
}

TEST(TerminfoTest, BackgroundEraseIsTheTwentyNinthBoolean) {
  struct Case {
    const char* comment;
    std::string entry;
    std::optional<bool> erase;
  };
  // The cut entry keeps 30 of its 50 bytes: the header is whole, but only 10 of the 30 promised
  // booleans are there. In the case with names "x", the byte set is place 27, right before bce,
  // which catches an index that is one too low.
  const Case cases[] = {
      {"bce set", Entry(0432, WithErase(true)), true},
      {"bce clear", Entry(0432, WithErase(false)), false},
      {"the layout with 32-bit numbers has the same booleans", Entry(01036, WithErase(true)), true},
      {"fewer booleans than bce's place: not set", Entry(0432, WithErase(true, 28)), false},
      {"another capability set, not bce",
       Entry(0432, std::string(27, '\0') + '\1' + std::string(2, '\0'), "x"), false},
      {"not an entry: a wrong magic number", Entry(0433, WithErase(true)), std::nullopt},
      {"cut short in the booleans", Entry(0432, WithErase(true)).substr(0, 30), std::nullopt},
      {"shorter than the header", std::string("\x1a\x01", 2), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminfoBackgroundErase(c.entry), c.erase) << c.comment;
}

// The entry is found by the first letter of the name, or by its code in
// hexadecimal, below $TERMINFO first; a name that could leave the
// directory is not looked up.
TEST(TerminfoTest, EntriesAreFoundWhereATerminfoLibraryLooks) {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char dir[] = "/tmp/wk-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  auto write = [](const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this lambda, which must return void for it; the test itself goes
    // on.
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
  };
  mkdir((root + "/w").c_str(), 0755);
  // 0x76 is the code of 'v', so vk-nobce can be found only by the hexadecimal directory.
  mkdir((root + "/76").c_str(), 0755);
  write(root + "/w/wk-bce", Entry(0432, WithErase(true)));
  write(root + "/76/vk-nobce", Entry(0432, WithErase(false)));
  const char* before = getenv("TERMINFO");
  // Copied, since setenv may invalidate the pointer that getenv gave.
  const std::string saved = before ? before : "";
  setenv("TERMINFO", dir, 1);
  EXPECT_TRUE(ErasesInBackgroundColour("wk-bce"));
  EXPECT_FALSE(ErasesInBackgroundColour("vk-nobce"));
  // The false above would also come from an entry not found; this shows that it was read.
  EXPECT_TRUE(ReadTerminfoEntry("vk-nobce").has_value());
  EXPECT_FALSE(ErasesInBackgroundColour("wk-unknown-terminal"));
  EXPECT_FALSE(ReadTerminfoEntry("../w/wk-bce").has_value());
  EXPECT_FALSE(ErasesInBackgroundColour(nullptr));
  if (before) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
  // rmdir removes only empty directories, so the files go first and the root last.
  unlink((root + "/w/wk-bce").c_str());
  unlink((root + "/76/vk-nobce").c_str());
  rmdir((root + "/w").c_str());
  rmdir((root + "/76").c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace wordkit
