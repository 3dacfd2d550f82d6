#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/dos_files.h"
#include "drive/host_file.h"
#include "editor/confirm_and_save.h"
#include "editor/editor.h"
#include "tests/program_fixture.h"

namespace wordkit::editor {
namespace {

using testing::DictionaryText;
using testing::ProgramFixture;

struct MakeBackupTest : ::testing::Test, ProgramFixture {
  MakeBackupTest() : editor(console, memory, files) {
    WriteFile("english.dny", DictionaryText({"cat"}));
    editor.dictionary.name = "c:\\dicts\\english.dny";
    const FileResult<HostFile> bound = files.Bind(editor.DictionaryName());
    EXPECT_TRUE(bound);
    if (bound) editor.dictionary.host = *bound;
  }

  EditorState editor;
};

TEST_F(MakeBackupTest, NoBackupIsMadeWhereNoBackupNameFits) {
  // The backup's file is one the host would take: only the name that does
  // not fit keeps the backup from being made.
  struct Case {
    const char* comment;
    bool nameFits;
    std::vector<std::string> rows;
    int bells;
  } cases[] = {
      {"no name fits: refused as the host refuses a backup",
       false,
       {"FILE ATTRIBUTE READ-ONLY, OR WRITE PROTECTED DEVICE",
        "BACKUP c:\\dicts\\english.bck NOT MADE"},
       1},
      // After the refusal, so that the file it makes is no leftover.
      {"a name that fits: the backup is made", true, {"BACKUP c:\\dicts\\english.bck READY"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    screen.ClearWindow();
    const int bellsBefore = screen.Bells();
    const Backup backup{{"c:\\dicts\\english.bck", Beside(editor.dictionary.host, "english.bck")},
                        c.nameFits};
    MakeBackup(editor, editor.dictionary, 0, backup);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(screen.Bells() - bellsBefore, c.bells);
    EXPECT_EQ(Exists("english.bck"), c.nameFits);
    EXPECT_EQ(ReadFile("english.dny"), DictionaryText({"cat"}));
  }
}

}  // namespace
}  // namespace wordkit::editor
