/*
 * Checks the rules by which host file names get MS-DOS names and by which a typed name finds its
 * file again. Entries sorts plain host names and passes them through NameEntries, which gives each
 * its dosName; Listed turns the result into text to compare, while the matching tests hand the
 * entries to MatchComponent. The last two tests hold narrower routes against that full one:
 * MatchWithoutAliases works from sorted host names alone, and AliasGroupOf with NamesOfGroup cuts
 * a directory down to one entry's group. Both must give the answers the whole listing gives.
 */
#include "drive/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace wordkit {
namespace {

TEST(FileNameCharTest, RefusesControlsBlankAndTheFourteen) {
  std::string refused;
  // The counter is an int, as an unsigned char would wrap after 255 and never end the loop. The
  // string fills in ascending code order, which fixes the order of the expected text. Dot, colon
  // and backslash are absent from that text, so they count as accepted.
  for (int c = 0; c < 256; ++c)
    if (!IsFileNameChar(static_cast<unsigned char>(c)) && c > 32 && c != 127 && c != 255)
      refused += static_cast<char>(c);
  EXPECT_EQ(refused, "\"*+,/;<=>?[]^|");
  EXPECT_FALSE(IsFileNameChar(' '));
  EXPECT_FALSE(IsFileNameChar(127));
  EXPECT_FALSE(IsFileNameChar(255));
  EXPECT_TRUE(IsFileNameChar(128));
  EXPECT_TRUE(IsFileNameChar('~'));
}

TEST(DeviceNameTest, TheLastComponentBeforeItsDotInAnyCase) {
  // The rows mark the edges: a drive or directory in front is skipped and what follows the dot is
  // ignored, but the rest must match whole, so nulx is no device. A path that ends in a backslash
  // has an empty last component and names none.
  const struct {
    const char* name;
    DeviceKind kind;
  } kinds[] = {
      {"nul", DeviceKind::kNul},           {"NUL.BCK", DeviceKind::kNul},
      {"c:\\dir\\Nul", DeviceKind::kNul},  {"con", DeviceKind::kConsole},
      {"C:CON.TXT", DeviceKind::kConsole}, {"prn", DeviceKind::kOther},
      {"Lpt4", DeviceKind::kOther},        {"com1.x", DeviceKind::kOther},
      {"aux", DeviceKind::kOther},         {"clock$", DeviceKind::kOther},
      {"lpt5", DeviceKind::kNone},         {"com", DeviceKind::kNone},
      {"nul\\x", DeviceKind::kNone},       {"nulx", DeviceKind::kNone},
      {"c:\\nul\\", DeviceKind::kNone},
  };
  for (const auto& c : kinds) EXPECT_EQ(DeviceOf(c.name), c.kind) << c.name;
}

// The named entries of a directory listing of `hostNames`, sorted first
// as a listing is.
std::vector<ListedName> Entries(std::vector<std::string> hostNames) {
  // Strings compare by byte, capitals before small letters, so TWIN.txt comes before Twin.TXT and
  // gets the lower alias number.
  std::sort(hostNames.begin(), hostNames.end());
  std::vector<ListedName> entries(hostNames.size());
  for (std::size_t i = 0; i < hostNames.size(); ++i) entries[i].hostName = hostNames[i];
  return NameEntries(std::move(entries));
}

// The listed names that NameEntries gives `hostNames`.
std::vector<std::string> Listed(const std::vector<std::string>& hostNames) {
  const std::vector<ListedName> entries = Entries(hostNames);
  std::vector<std::string> listed;
  for (const ListedName& entry : entries) listed.push_back(entry.hostName + " " + entry.dosName);
  return listed;
}

TEST(NameEntriesTest, CaseTwinsAndCollidingStems) {
  // An alias has at most eight characters before its dot, tilde and number included: LONGNA~9
  // keeps six of the stem, LONGN~10 only five. The extension is taken after the last dot and cut
  // to three, so englisch.dny.long becomes a LON name and is counted apart from the DNY ones.
  const struct {
    const char* comment;
    std::vector<std::string> hostNames;
    std::vector<std::string> listed;  // in byte order of the host names
  } cases[] = {
      {"the short name goes to the exact lower-case twin",
       {"TWIN.txt", "twin.txt", "Twin.TXT"},
       {"TWIN.txt TWIN~1.TXT", "Twin.TXT TWIN~2.TXT", "twin.txt TWIN.TXT"}},
      {"without one, to the first in byte order",
       {"Mixed.DNY", "MIXED.dny"},
       {"MIXED.dny MIXED.DNY", "Mixed.DNY MIXED~1.DNY"}},
      {"an alias never takes a name that is listed as it stands",
       {"ENGLIS~1.DNY", "english-words.dny"},
       {"ENGLIS~1.DNY ENGLIS~1.DNY", "english-words.dny ENGLIS~2.DNY"}},
      {"long stems that share six characters share one count",
       {"english-a.dny", "english-b.dny", "englisch.dny.long", "english-c.txt"},
       {"englisch.dny.long ENGLIS~1.LON", "english-a.dny ENGLIS~1.DNY",
        "english-b.dny ENGLIS~2.DNY", "english-c.txt ENGLIS~1.TXT"}},
      {"the tenth alias keeps one character less",
       {"longname1.x", "longname2.x", "longname3.x", "longname4.x", "longname5.x", "longname6.x",
        "longname7.x", "longname8.x", "longname9.x", "longnameA.x"},
       {"longname1.x LONGNA~1.X", "longname2.x LONGNA~2.X", "longname3.x LONGNA~3.X",
        "longname4.x LONGNA~4.X", "longname5.x LONGNA~5.X", "longname6.x LONGNA~6.X",
        "longname7.x LONGNA~7.X", "longname8.x LONGNA~8.X", "longname9.x LONGNA~9.X",
        "longnameA.x LONGN~10.X"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Listed(c.hostNames), c.listed) << c.comment;
}

TEST(NameEntriesTest, MatchComponentPrefersTheExactHostName) {
  const std::vector<ListedName> entries =
      Entries({"MIXED.dny", "Mixed.DNY", "english-words.dny", "TWIN.txt", "twin.txt"});
  // The rows show an order of preference: the exact host name, then the listed name in any case,
  // then the host name in any case. TWIN.TXT therefore finds twin.txt, which holds that short
  // name, although TWIN.txt sorts earlier. The mere beginning of a name finds nothing.
  const struct {
    const char* typed;
    const char* found;  // null: nothing
  } cases[] = {
      {"Mixed.DNY", "Mixed.DNY"},
      {"MIXED.dny", "MIXED.dny"},
      {"mixed.dny", "MIXED.dny"},
      {"MIXED~1.DNY", "Mixed.DNY"},
      {"englis~1.dny", "english-words.dny"},
      {"ENGLISH-WORDS.DNY", "english-words.dny"},
      {"TWIN.TXT", "twin.txt"},  // the listed name before the host name in another case
      {"Twin.Txt", "twin.txt"},
      {"TWIN~1.TXT", "TWIN.txt"},
      {"english", nullptr},
  };
  for (const auto& c : cases) {
    const ListedName* match = MatchComponent(entries, c.typed);
    if (c.found == nullptr) {
      EXPECT_EQ(match, nullptr) << c.typed;
    } else {
      // This check ends the test on failure, because the next line reads through the pointer.
      ASSERT_NE(match, nullptr) << c.typed;
      EXPECT_EQ(match->hostName, c.found) << c.typed;
    }
  }
}

// The aliases in these listings carry a tilde, so a typed name without one can only mean a host
// name that differs from it at most in case. That is why the answer can be had without numbering
// any aliases.
TEST(NameEntriesTest, ANameWithoutATildeIsMatchedAmongItsCaseTwinsAlone) {
  const std::vector<std::string> hostNames = {"MIXED.dny",     "Mixed.DNY",     "TWIN.txt",
                                              "Twin.TXT",      "english-words", "twin.txt",
                                              "English-Words", "readme"};
  // Same byte order as Entries gives its own copy; otherwise the first twin could differ between
  // the two routes.
  std::vector<std::string> sorted = hostNames;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<ListedName> entries = Entries(hostNames);
  for (const char* typed : {
           "Mixed.DNY",          // the exact name
           "mixed.dny",          // no lower-case twin: the first in byte order
           "MIXED.DNY",          //
           "TWIN.TXT",           // the lower-case twin holds the short name
           "Twin.txt",           //
           "english-words",      // exact, though an earlier twin answers too
           "ENGLISH-WORDS",      // no short name: the first twin in byte order
           "README", "readme.",  // one found, one not
           "nothing",            //
       }) {
    const ListedName* match = MatchComponent(entries, typed);
    // The expected value comes from MatchComponent itself, so a change to its order of preference
    // has to be made in both functions.
    EXPECT_EQ(MatchWithoutAliases(sorted, typed), match ? match->hostName : "") << typed;
  }
}

// Naming one group alone must give what naming the whole directory gives. The first case shows how
// wide a group has to be: the tenth alias of the englia names and that of the englis names are
// both cut to ENGLI, so named apart they would both claim ENGLI~10.TXT.
TEST(NameEntriesTest, AnEntrysGroupAloneDecidesItsListedName) {
  const struct {
    const char* comment;
    std::vector<std::string> hostNames;
  } cases[] = {
      {"stems that share five characters share the tenth alias's",
       {"englia-01.txt", "englia-02.txt", "englia-03.txt", "englia-04.txt", "englia-05.txt",
        "englia-06.txt", "englia-07.txt", "englia-08.txt", "englia-09.txt", "englia-10.txt",
        "englis-01.txt", "englis-02.txt", "englis-03.txt", "englis-04.txt", "englis-05.txt",
        "englis-06.txt", "englis-07.txt", "englis-08.txt", "englis-09.txt", "englis-10.txt"}},
      {"a short name takes an alias's number from every stem of its group",
       {"ENGLIS~1.TXT", "E~1.TXT", "english-a.txt", "english-b.txt", "e.long.txt"}},
      {"case twins and other extensions beside them",
       {"TWIN.txt", "Twin.TXT", "twin.txt", "twin-long.txt", "twin-long.dny", "README", "read me",
        ".profile", "x.y.z"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> sorted = c.hostNames;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<ListedName> whole = Entries(c.hostNames);
    for (const ListedName& entry : whole) {
      // Built from the entry's host name alone, then sorted again by Entries, so that numbers are
      // dealt out in the same order as in the whole.
      const std::vector<ListedName> group =
          Entries(NamesOfGroup(sorted, AliasGroupOf(entry.hostName)));
      // Compared exactly, since a group can hold case twins.
      const auto own = std::find_if(group.begin(), group.end(), [&](const ListedName& e) {
        return e.hostName == entry.hostName;
      });
      ASSERT_NE(own, group.end()) << c.comment << ": " << entry.hostName;
      EXPECT_EQ(own->dosName, entry.dosName) << c.comment << ": " << entry.hostName;
      // Its listed name, typed, finds it in its group as in the whole.
      const ListedName* match = MatchComponent(group, entry.dosName);
      ASSERT_NE(match, nullptr) << c.comment << ": " << entry.dosName;
      EXPECT_EQ(match->hostName, entry.hostName) << c.comment << ": " << entry.dosName;
    }
  }
}

}  // namespace
}  // namespace wordkit
