/*
 * Checks mask matching against a table of masks and names, then the attribute filter bit by bit.
 * No directory is read, since both work on plain values.
 */
#include "drive/directory_search.h"

#include <gtest/gtest.h>

namespace wordkit {
namespace {

// A*.D?Y becomes A, seven ?, then D?Y. ABC.DY has the extension DY and a blank, so its last place
// fails against the Y.
TEST(SearchMaskTest, NamesAndExtensionsMatchedAsTheirPaddedFields) {
  const struct {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"A*.D?Y", "A.DAY", true},
      {"A*.D?Y", "AARDVARK.DOY", true},
      {"A*.D?Y", "B.DAY", false},
      {"A*.D?Y", "ABC.DY", false},  // ? is no empty place
      {"*", "NOEXT", true},
      {"*", "A.TXT", false},  // * alone: no extension
      {"*.", "NOEXT", true},
      {"*.", "A.TXT", false},
      {"A?.TXT", "A.TXT", true},  // ? matches the padding
      {"A*B", "AB", true},
      {"A*B", "AXYZ", true},                        // A*B is A*
      {"LONGFILENAME.TEXT", "LONGFILE.TEX", true},  // fields cut to 8 and 3
      {"????", "AB", true},
      {"????", "ABCDE", false},
      {"*.*", "NOEXT", true},
      {"*.*", "ENGLIS~1.DNY", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.D*", "ABC.DY", true},
      {"*.D*", "A.TXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchMask(c.mask).Matches(c.name), c.matches) << c.mask << " " << c.name;
}

TEST(SearchMaskTest, HiddenSystemAndDirectoryEntriesOnlyWhenAskedFor) {
  EXPECT_TRUE(AttributesAdmitted(0, 0));
  // Read-only and archive are outside the filter's three bits, so they never keep an entry back.
  EXPECT_TRUE(AttributesAdmitted(kAttrReadOnly | kAttrArchive, 0));
  for (std::uint8_t bit : {kAttrHidden, kAttrSystem, kAttrDirectory}) {
    EXPECT_FALSE(AttributesAdmitted(bit, 0)) << int(bit);
    EXPECT_TRUE(AttributesAdmitted(bit, bit)) << int(bit);
    // Asking for one bit does not admit an entry that carries others: 0x16 with 0x02 wanted leaves
    // 0x14, which is not zero.
    EXPECT_FALSE(AttributesAdmitted(bit | kAttrHidden | kAttrSystem | kAttrDirectory, bit))
        << int(bit);
  }
  EXPECT_TRUE(AttributesAdmitted(kAttrHidden | kAttrDirectory, kAttrAnyEntry));
}

}  // namespace
}  // namespace wordkit
