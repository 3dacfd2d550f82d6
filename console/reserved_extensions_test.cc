#include "console/reserved_extensions.h"

#include <gtest/gtest.h>

#include <optional>

namespace wordkit {
namespace {

TEST(FindReservedExtension, TheTextLatestInTheListDecidesWhereTheRestStarts) {
  struct Case {
    const char* name;
    bool found;
    const char* rest;
  };
  const Case cases[] = {
      {"c:\\dicts\\words.dny", false, ""},
      {"c:\\dicts\\words.bak", true, ".bak"},
      // Found anywhere in the path, in any case; the rest keeps the name's case.
      {"C:\\TOOLS.COM\\WORDS.DNY", true, ".COM\\WORDS.DNY"},
      // .bck comes first in the list, so .bak found later in the list wins,
      // although it stands earlier in the name.
      {"c:\\a.bak.bck", true, ".bak.bck"},
      // .exe is the last text of the list.
      {"c:\\x.exe\\y.bck", true, ".exe\\y.bck"},
      // Only the first occurrence of a text counts.
      {"c:\\a.bat\\b.bat", true, ".bat\\b.bat"},
      // Not an extension unless the dot is there.
      {"c:\\combat\\exe", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<TextLine> expected =
        c.found ? std::optional<TextLine>(c.rest) : std::nullopt;
    EXPECT_EQ(FindReservedExtension(c.name), expected) << c.name;
  }
}

}  // namespace
}  // namespace wordkit
