#include "drive/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drive/replacement_file.h"
#include "tests/drive_fixture.h"
#include "tests/drive_support.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;

class DosFilesTest : public testing::DriveFixture {};

TEST_F(DosFilesTest, FullPathExpansion) {
  MakeDir("work/dicts");
  DosFileSystem files(root_, Host("work/dicts"));
  ASSERT_EQ(files.FullPath(""), "C:\\WORK\\DICTS\\");
  const struct {
    const char* name;
    const char* full;
  } cases[] = {
      {"english.dny", "C:\\WORK\\DICTS\\ENGLISH.DNY"},    // relative to the current directory
      {"C:english.dny", "C:\\WORK\\DICTS\\ENGLISH.DNY"},  // drive without a backslash
      {"\\english.dny", "C:\\ENGLISH.DNY"},               // from the root
      {"c:\\Dos\\Words", "C:\\DOS\\WORDS"},               // upper case
      {"..\\x", "C:\\WORK\\X"},                           // parent
      {"..\\..\\..\\..\\x", "C:\\X"},                     // ".." stops at the root
      {"C:\\DOS\\..", "C:\\"},                            // back to the root
      {"a\\\\\\b", "C:\\WORK\\DICTS\\A\\B"},              // runs of separators
      {".\\a\\.\\b", "C:\\WORK\\DICTS\\A\\B"},            // "." dropped
      {"foo.", "C:\\WORK\\DICTS\\FOO"},                   // trailing dot dropped
      {"dir.\\file..", "C:\\WORK\\DICTS\\DIR\\FILE"},     // in every component
      {"...", "C:\\WORK\\DICTS"},                         // only dots: stays here
      {"C:\\DOS\\", "C:\\DOS\\"},                         // trailing backslash kept
      {"C:\\", "C:\\"},                                   // the root
      {"\\", "C:\\"},                                     // the root of the current drive
      {"C:", "C:\\WORK\\DICTS\\"},                        // bare drive: current directory
      {"", "C:\\WORK\\DICTS\\"},                          // nothing: current directory
      {".", "C:\\WORK\\DICTS"},                           // the current directory itself
      {"c:/a/b", "C:\\A\\B"},                             // "/" as "\"
      {"D:foo", "D:\\FOO"},                               // another drive: its root
      {"d:", "D:\\"},                                     // bare other drive
      {"*.dny", "C:\\WORK\\DICTS\\*.DNY"},                // wildcards pass through
      {"caf\x82.dny", "C:\\WORK\\DICTS\\CAF\x82.DNY"},    // code page 437 letters stay
      {"1:x", "C:\\WORK\\DICTS\\1:X"},                    // no drive without a letter
  };
  for (const auto& c : cases) EXPECT_EQ(files.FullPath(c.name), c.full) << c.name;
}

TEST_F(DosFilesTest, CurrentDirectoryUnderItsHostNames) {
  MakeDir("Projects/Some-Long-Directory.d");
  DosFileSystem files(root_, Host("Projects/Some-Long-Directory.d"));
  EXPECT_EQ(files.FullPath(""), "C:\\PROJECTS\\SOME-LONG-DIRECTORY.D\\");
  EXPECT_EQ(HostPath(Bound(files, "c:\\projects\\some-long-directory.d\\x.dny")),
            Host("Projects/Some-Long-Directory.d/x.dny"));

  // A directory whose name has a case twin, a blank or a device's name part
  // can only be reached through its alias.
  MakeDir("TWIN");
  MakeDir("Twin");
  MakeDir("my dir");
  MakeDir("aux.d");
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {{"TWIN", "C:\\TWIN\\"},
               {"Twin", "C:\\TWIN~1\\"},
               {"my dir", "C:\\MYDIR~1\\"},
               {"aux.d", "C:\\AUX~1.D\\"},
               {"", "C:\\"}};
  for (const auto& c : cases) {
    DosFileSystem twin(root_, Host(c.host));
    EXPECT_TRUE(twin.CurrentDirectoryFound());
    EXPECT_EQ(twin.FullPath(""), c.dos) << c.host;
    EXPECT_EQ(HostPath(Bound(twin, "probe")),
              Host(std::string(c.host) + (c.host[0] ? "/" : "") + "probe"));
  }

  // A working directory outside the root is taken as the root.
  DosFileSystem outside(Host("Projects"), "/");
  EXPECT_EQ(outside.FullPath(""), "C:\\");
}

TEST_F(DosFilesTest, NamesUnderTheCurrentDirectoryStayThereWhateverAppearsBesideIt) {
  MakeDir("Dicts");
  MakeFile("Dicts/words.dny", "mine");
  DosFileSystem files(root_, Host("Dicts"));
  ASSERT_EQ(files.FullPath(""), "C:\\DICTS\\");
  // A directory that the current directory's name would now find.
  MakeDir("DICTS");
  MakeFile("DICTS/words.dny", "other");
  for (const char* name :
       {"words.dny", "C:\\DICTS\\WORDS.DNY", "c:\\dicts\\words.dny", "..\\Dicts\\words.dny"}) {
    const HostFile file = Bound(files, name);
    EXPECT_EQ(HostPath(file), Host("Dicts/words.dny")) << name;
    EXPECT_EQ(file.dosPath, "C:\\DICTS\\WORDS.DNY") << name;
    EXPECT_TRUE(LeadsTo(files, file.dosPath, file)) << name;
  }
  // The listing now gives the current directory an alias, which leads to
  // it as well.
  EXPECT_EQ(HostPath(Bound(files, "c:\\dicts~1\\words.dny")), Host("Dicts/words.dny"));
}

TEST_F(DosFilesTest, AWorkingDirectoryThatIsGoneIsNotFound) {
  MakeDir("gone");
  const std::string saved = fs::current_path();
  ASSERT_EQ(chdir(Host("gone").c_str()), 0);
  ASSERT_EQ(rmdir(Host("gone").c_str()), 0);
  DosFileSystem files(root_);
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_FALSE(files.CurrentDirectoryFound());
  EXPECT_EQ(files.CurrentDirectoryError(), ENOENT);

  // A directory above that cannot be read hides no name that can be told
  // without it; one that only a listing could show is shown under its
  // host name (root reads every directory, so this needs a user).
  if (geteuid() != 0) {
    MakeDir("closed/inner");
    MakeDir("closed/Mixed.Case");
    MakeFile("closed/Mixed.Case/x.dny", "mixed");
    chmod(Host("closed").c_str(), 0111);
    DosFileSystem closed(root_, Host("closed/inner"));
    EXPECT_TRUE(closed.CurrentDirectoryFound());
    EXPECT_EQ(closed.FullPath(""), "C:\\CLOSED\\INNER\\");
    DosFileSystem mixed(root_, Host("closed/Mixed.Case"));
    EXPECT_EQ(mixed.FullPath(""), "C:\\CLOSED\\MIXED.CASE\\");
    EXPECT_EQ(ReadAll(mixed, "x.dny"), "mixed");
  }
}

TEST_F(DosFilesTest, AWorkingDirectoryPastPathMaxIsNamedByWalkingUp) {
  // Twenty directories of 250-byte names: more than the kernel's getcwd
  // names, under one that has a case twin beside it.
  MakeDir("TWIN");
  MakeDir("Twin");
  const std::string saved = fs::current_path();
  ASSERT_EQ(chdir(Host("Twin").c_str()), 0);
  const std::string name(250, 'd');
  constexpr int kDepth = 20;
  std::string dos = "C:\\TWIN~1";
  std::string host = Host("Twin");
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
    dos += "\\" + UpperCase(name);
    host += "/" + name;
  }
  DosFileSystem files(root_);
  EXPECT_TRUE(files.CurrentDirectoryFound());
  EXPECT_EQ(files.FullPath(""), dos + "\\");
  // A name typed there is made there.
  const HostFile probe = Bound(files, "probe.dny");
  EXPECT_EQ(HostPath(probe), host + "/probe.dny");
  EXPECT_EQ(probe.dosPath, dos + "\\PROBE.DNY");
  // Removed step by step: no path to it can be opened.
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(name.c_str()), 0);
  }
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(DosFilesTest, LookupIgnoresCaseAndPrefersTheExactName) {
  MakeFile("English.Dny", "one");
  MakeFile("a.txt", "lower");
  MakeFile("A.TXT", "upper");
  DosFileSystem files(root_, root_);
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"english.dny", "one"},  // the only match, in any case
      {"ENGLISH.DNY", "one"}, {"c:\\EnGlIsH.dNy", "one"},
      {"a.txt", "lower"},                          // exact match wins over its twin
      {"A.TXT", "upper"},     {"A.txt", "lower"},  // no exact match: the twin listed under the name
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(files, c.name), c.text) << c.name;

  // A new file gets the name in lower case; where a file answers to the
  // name in another case, that file is written instead of a second one.
  ASSERT_EQ(WriteError(files, "c:\\New.Dny", "fresh"), 0);
  ASSERT_EQ(WriteError(files, "c:\\english.dny", "two"), 0);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.TXT", "English.Dny", "a.txt", "new.dny"}));
  EXPECT_EQ(Contents("English.Dny"), "two");
  EXPECT_EQ(Contents("new.dny"), "fresh");
}

TEST_F(DosFilesTest, CaseTwinsEachReachedByTheNameItIsShownUnder) {
  MakeFile("MIXED.dny", "upper");
  MakeFile("Mixed.DNY", "mixed");
  MakeFile("lone.TXT", "lone");
  MakeFile("TWIN.txt", "upper twin");
  MakeFile("twin.txt", "lower twin");
  DosFileSystem files(root_, root_);
  const struct {
    const char* typed;
    const char* text;  // what the binding reads
    const char* dos;   // the path it is shown under
  } cases[] = {
      {"Mixed.DNY", "mixed", "C:\\MIXED~1.DNY"},  // an exact match is that file
      {"MIXED.dny", "upper", "C:\\MIXED.DNY"},
      {"mixed.dny", "upper", "C:\\MIXED.DNY"},  // otherwise the first in byte order
      {"mixed~1.dny", "mixed", "C:\\MIXED~1.DNY"},
      {"twin.txt", "lower twin", "C:\\TWIN.TXT"},  // the short name goes to the lower-case twin
      {"TWIN.TXT", "lower twin", "C:\\TWIN.TXT"},  // and is found by it in any case
      {"TWIN.txt", "upper twin", "C:\\TWIN~1.TXT"},
      {"LONE.txt", "lone", "C:\\LONE.TXT"},
  };
  for (const auto& c : cases) {
    HostFile file = Bound(files, c.typed);
    FileResult<InputFile> opened = OpenRead(file);
    ASSERT_TRUE(opened) << c.typed;
    InputFile& input = *opened;
    char buffer[32];
    int hostError = 0;
    long n = input.Read(buffer, sizeof buffer, hostError);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), c.text) << c.typed;
    EXPECT_EQ(file.dosPath, c.dos) << c.typed;
    // What is shown leads back to the same file, in either case.
    EXPECT_TRUE(LeadsTo(files, c.dos, file)) << c.typed;
    EXPECT_TRUE(LeadsTo(files, LowerCase(c.dos), file)) << c.typed;
  }
}

TEST_F(DosFilesTest, ABindingStaysWithItsFileWhateverAppearsBesideIt) {
  MakeFile("english-words-b.dny", "b");
  DosFileSystem files(root_, root_);
  HostFile file = Bound(files, "englis~1.dny");
  EXPECT_EQ(HostPath(file), Host("english-words-b.dny"));
  // A file that takes the alias's number now changes what the name finds,
  // but not the file it was bound to.
  MakeFile("english-words-a.dny", "a");
  EXPECT_FALSE(LeadsTo(files, "englis~1.dny", file));
  EXPECT_EQ(file.dosPath, "C:\\ENGLIS~1.DNY");
  EXPECT_EQ(files.ListedNames(file, {file.name}), std::vector<std::string>{"ENGLIS~2.DNY"});
  FileResult<ReplacementFile> replaced = Replace(file);
  ASSERT_TRUE(replaced);
  ReplacementFile& replacement = *replaced;
  int hostError = 0;
  replacement.Sink().Write("B", 1, hostError);
  ASSERT_TRUE(replacement.Finish());
  ASSERT_TRUE(replacement.Install());
  EXPECT_EQ(Contents("english-words-b.dny"), "B");
  EXPECT_EQ(Contents("english-words-a.dny"), "a");

  // A name beside a file is that host name, never an alias or a twin;
  // it is listed as it will be once made.
  MakeFile("english-zebra.bck", "zebra");
  HostFile backup = Beside(file, "english-words-b.bck");
  EXPECT_EQ(HostPath(backup), Host("english-words-b.bck"));
  EXPECT_EQ(backup.status.kind, FileStatus::Kind::kMissing);
  EXPECT_EQ(files.ListedNames(backup, {backup.name}), std::vector<std::string>{"ENGLIS~1.BCK"});
  EXPECT_EQ(HostPath(Bound(files, "englis~1.bck")), Host("english-zebra.bck"));
  MakeFile("english-words-b.bck");
  EXPECT_TRUE(LeadsTo(files, "englis~1.bck", backup));
}

TEST_F(DosFilesTest, ManyNamesSharingAStemAreListedInOnePass) {
  // 3000 aliases of one stem: numbering them name by name would try each
  // number anew for every name.
  constexpr int kCount = 3000;
  for (int n = 0; n < kCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "english-words-%05d.txt", n);
    MakeFile(name);
  }
  DosFileSystem files(root_, root_);
  std::vector<std::string> found = Search(files, "*.*");
  ASSERT_EQ(found.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(found.front(), "ENGLIS~1.TXT");
  EXPECT_EQ(found[9], "ENGLI~10.TXT");
  EXPECT_EQ(found[kCount - 1], "ENG~3000.TXT");
  EXPECT_EQ(HostPath(Bound(files, "eng~3000.txt")), Host("english-words-02999.txt"));
  HostFile missing = Bound(files, "missing.txt");
  EXPECT_EQ(missing.status.kind, FileStatus::Kind::kMissing);
}

TEST_F(DosFilesTest, AliasesForNamesThatAreNotShortNames) {
  const struct {
    const char* host;
    const char* listed;
  } cases[] = {
      {"README", "README"},                                 // valid as it stands
      {"a", "A"},                                           // upper case
      {"english-wordlist.dny", "ENGLIS~1.DNY"},             // name part too long
      {"english-words.dny", "ENGLIS~2.DNY"},                // the same stem: next number
      {"longname.text", "LONGNA~1.TEX"},                    // extension too long
      {"my file.txt", "MYFILE~1.TXT"},                      // blanks dropped
      {"a+b.c", "A_B~1.C"},                                 // refused character as "_"
      {"x.y.z", "XY~1.Z"},                                  // a second dot
      {".profile", "PROFIL~1"},                             // leading dot: no extension
      {"con.txt", "CON~1.TXT"},                             // a device's name part
      {"Read.me", "READ~1.ME"},                             // case twin of the earlier READ.ME
      {"READ.ME", "READ.ME"},                               //
      {"caf\xC3\xA9.txt", "CAF\x82.TXT"},                   // code page 437 letter: valid
      {"na\xC3\xAFve\xE2\x82\xAC.txt", "NA\x8BVE_~1.TXT"},  // euro sign has no byte
      {"bad\xFF.txt", "BAD_~1.TXT"},                        // not UTF-8
  };
  for (const auto& c : cases) MakeFile(c.host, c.host);
  DosFileSystem files(root_, root_);
  std::vector<std::string> found = Search(files, "C:\\*.*");
  for (const auto& c : cases) {
    EXPECT_NE(std::find(found.begin(), found.end(), c.listed), found.end()) << c.listed;
    // Both the listed name and the host name reach the file, in any case.
    EXPECT_EQ(ReadAll(files, c.listed), c.host) << c.listed;
  }
  EXPECT_EQ(found.size(), std::size(cases));
  EXPECT_EQ(ReadAll(files, "english-words.DNY"), "english-words.dny");
  EXPECT_EQ(ReadAll(files, "englis~2.dny"), "english-words.dny");
  EXPECT_EQ(ReadAll(files, "CAF\x82.txt"), "caf\xC3\xA9.txt");
}

TEST_F(DosFilesTest, CodePageNamesAreUtf8OnTheHost) {
  DosFileSystem files(root_, root_);
  ASSERT_EQ(WriteError(files, "caf\x82.dny", "accent"), 0);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"caf\xC3\xA9.dny"}));
  EXPECT_EQ(Search(files, "*.*"), (std::vector<std::string>{"CAF\x82.DNY"}));
  EXPECT_EQ(ReadAll(files, "CAF\x82.DNY"), "accent");
}

TEST_F(DosFilesTest, DeviceNames) {
  MakeDir("dir");
  DosFileSystem files(root_, root_);
  // A device exists, in any directory that exists, as far as it can be
  // used: the error of each test, 0 where it passes.
  const struct {
    const char* name;
    int readOnly, readWrite, replace, overwrite;
  } devices[] = {
      // NUL reads as empty and takes every write.
      {"nul", 0, 0, 0, 0},
      {"NUL.BCK", 0, 0, 0, 0},
      {"c:\\dir\\nul", 0, 0, 0, 0},
      // The console cannot be read as a file; only a name to write over.
      {"con", kDosAccessDenied, kDosAccessDenied, kDosAccessDenied, 0},
      {"c:\\dir\\Con.Dny", kDosAccessDenied, kDosAccessDenied, kDosAccessDenied, 0},
      // The others read as empty but take no data: none can be replaced.
      {"prn", 0, 0, kDosAccessDenied, 0},
      {"lpt1", 0, 0, kDosAccessDenied, 0},
      {"com2.dny", 0, 0, kDosAccessDenied, 0},
      {"aux", 0, 0, kDosAccessDenied, 0},
      {"c:\\clock$", 0, 0, kDosAccessDenied, 0},
  };
  for (const auto& d : devices) {
    EXPECT_EQ(TestOpenError(files, d.name, OpenAccess::kReadOnly), d.readOnly) << d.name;
    EXPECT_EQ(TestOpenError(files, d.name, OpenAccess::kReadWrite), d.readWrite) << d.name;
    EXPECT_EQ(TestOpenError(files, d.name, OpenAccess::kReplace), d.replace) << d.name;
    EXPECT_EQ(TestOpenError(files, d.name, OpenAccess::kOverwrite), d.overwrite) << d.name;
  }
  EXPECT_EQ(TestOpenError(files, "c:\\nodir\\nul", OpenAccess::kReadOnly), kDosPathNotFound);
  EXPECT_EQ(TestOpenError(files, "nul\\x", OpenAccess::kReadOnly), kDosPathNotFound);
  EXPECT_EQ(TestOpenError(files, "c:\\dir\\con\\x.dny", OpenAccess::kReadOnly), kDosPathNotFound);

  // NUL reads empty and takes every write; the other devices read empty
  // but cannot be created; the console is neither read nor created here.
  EXPECT_EQ(ReadAll(files, "nul"), "");
  EXPECT_EQ(ReadAll(files, "prn"), "");
  EXPECT_EQ(ReadAll(files, "con"), "<error 5>");
  EXPECT_EQ(WriteError(files, "nul.bck", "gone"), 0);
  EXPECT_EQ(WriteError(files, "c:\\dir\\NUL", "gone"), 0);
  for (const char* name : {"con", "prn", "lpt1", "com2", "aux", "clock$", "con.dny"}) {
    EXPECT_EQ(WriteError(files, name, "x"), kDosAccessDenied) << name;
  }

  // Nothing of this reached the disk.
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"dir"}));
  EXPECT_TRUE(HostNames("dir").empty());

  // Searches find a device by its name, never by a wildcard.
  EXPECT_EQ(Search(files, "nul", 0, true), (std::vector<std::string>{"NUL/40"}));
  EXPECT_EQ(Search(files, "c:\\dir\\Con.Txt", 0, true), (std::vector<std::string>{"CON/40"}));
  EXPECT_TRUE(Search(files, "c:\\nodir\\nul").empty());
  EXPECT_TRUE(Search(files, "NU?").empty());
  // A device named after a colon is listed under its own name, never as an
  // entry without one.
  EXPECT_EQ(Search(files, "c:\\dir\\.:clock$", 0, true), (std::vector<std::string>{"CLOCK$/40"}));
  // A mask of dots alone is looked for in the directory named, which here
  // does not exist, not in the one above it.
  EXPECT_TRUE(Search(files, "c:\\dir\\.:clock$\\....").empty());
}

TEST_F(DosFilesTest, ReadOnlyFilesAndWriteProtectedDirectories) {
  MakeFile("ro.dny", "keep", 0444);
  MakeDir("locked");
  MakeFile("locked/old.dny", "old");
  chmod(Host("locked").c_str(), 0555);
  DosFileSystem files(root_, root_);

  // Read-only: found by the read-only test and readable, but not opened
  // for writing, created over, replaced or deleted, even by root.
  EXPECT_EQ(TestOpenError(files, "ro.dny", OpenAccess::kReadOnly), 0);
  EXPECT_EQ(TestOpenError(files, "ro.dny", OpenAccess::kReadWrite), kDosAccessDenied);
  EXPECT_EQ(ReadAll(files, "ro.dny"), "keep");
  EXPECT_EQ(WriteError(files, "ro.dny", "lost"), kDosAccessDenied);
  FileResult<ReplacementFile> replacement = ReplaceByName(files, "ro.dny");
  EXPECT_FALSE(replacement);
  EXPECT_EQ(replacement.Error().dosError, kDosAccessDenied);
  EXPECT_EQ(Contents("ro.dny"), "keep");

  // A directory that cannot be written: its files can be opened, but
  // nothing is made, replaced or deleted in it.
  EXPECT_EQ(TestOpenError(files, "locked\\old.dny", OpenAccess::kReadWrite), 0);
  EXPECT_EQ(WriteError(files, "locked\\new.dny", "x"), kDosAccessDenied);
  EXPECT_NE(WriteError(files, "locked\\old.dny", "x"), 0);
  replacement = ReplaceByName(files, "locked\\old.dny");
  EXPECT_FALSE(replacement);
  EXPECT_EQ(replacement.Error().dosError, kDosAccessDenied);
  const FileResult<> replaceable = CanReplace(Bound(files, "locked\\old.dny"));
  ASSERT_FALSE(replaceable);
  EXPECT_EQ(replaceable.Error().dosError, kDosAccessDenied);
  // The read-only file's directory can be written: only the file's own
  // bit refuses it.
  EXPECT_TRUE(CanReplace(Bound(files, "ro.dny")));
  EXPECT_EQ(HostNames("locked"), (std::vector<std::string>{"old.dny"}));
  EXPECT_EQ(Contents("locked/old.dny"), "old");
}

TEST_F(DosFilesTest, MissingFilesAndPaths) {
  MakeFile("file.dny", "x");
  DosFileSystem files(root_, root_);
  const struct {
    const char* name;
    int dosError;
  } cases[] = {
      {"missing.dny", kDosFileNotFound},         // no such file
      {"nodir\\missing.dny", kDosPathNotFound},  // no such directory
      {"file.dny\\x", kDosPathNotFound},         // a file as a directory
      {"D:\\file.dny", kDosInvalidDrive},        // no other drive
  };
  for (const auto& c : cases)
    EXPECT_EQ(TestOpenError(files, c.name, OpenAccess::kReadOnly), c.dosError) << c.name;
  // A name with a NUL byte in it never reaches the host cut short.
  EXPECT_EQ(TestOpenError(files, std::string("file.dny\0x", 10), OpenAccess::kReadOnly),
            kDosPathNotFound);
  EXPECT_EQ(WriteError(files, "D:\\new.dny", "x"), kDosInvalidDrive);
  EXPECT_EQ(WriteError(files, "nodir\\new.dny", "x"), kDosPathNotFound);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"file.dny"}));
}

TEST_F(DosFilesTest, FifosAndDirectoriesAreRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(Host("pipe.dny").c_str(), 0644), 0);
  MakeDir("folder.dny");
  DosFileSystem files(root_, root_);
  // A hang here would be the fault; the alarm turns it into a failure.
  alarm(10);
  for (const char* name : {"pipe.dny", "folder.dny"}) {
    EXPECT_EQ(TestOpenError(files, name, OpenAccess::kReadOnly), kDosAccessDenied) << name;
    EXPECT_EQ(TestOpenError(files, name, OpenAccess::kReadWrite), kDosAccessDenied) << name;
    EXPECT_EQ(ReadAll(files, name), "<error 5>") << name;
    EXPECT_EQ(WriteError(files, name, "x"), kDosAccessDenied) << name;
    const FileResult<ReplacementFile> replacement = ReplaceByName(files, name);
    EXPECT_FALSE(replacement) << name;
    EXPECT_EQ(replacement.Error().dosError, kDosAccessDenied) << name;
  }
  alarm(0);
  EXPECT_TRUE(fs::is_fifo(Host("pipe.dny")));
  EXPECT_TRUE(fs::is_directory(Host("folder.dny")));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"folder.dny", "pipe.dny"}));
}

TEST_F(DosFilesTest, AttributesAndTheirFilter) {
  MakeDir("sub");
  MakeFile(".hidden");
  MakeFile("plain.txt", "12345");
  MakeFile("ro.txt", "", 0444);
  MakeDir("rodir");
  chmod(Host("rodir").c_str(), 0555);
  ASSERT_EQ(mkfifo(Host("fifo").c_str(), 0644), 0);
  DosFileSystem files(root_, root_);
  const struct {
    std::uint8_t attributes;
    std::vector<std::string> found;
  } cases[] = {
      // Plain files, read-only ones included, always; no "." or ".." in the root.
      {0x00, {"PLAIN.TXT/00", "RO.TXT/01"}},
      {kAttrReadOnly | kAttrArchive, {"PLAIN.TXT/00", "RO.TXT/01"}},
      {kAttrHidden, {"HIDDEN~1/02", "PLAIN.TXT/00", "RO.TXT/01"}},
      {kAttrSystem, {"FIFO/04", "PLAIN.TXT/00", "RO.TXT/01"}},
      {kAttrDirectory, {"PLAIN.TXT/00", "RO.TXT/01", "RODIR/11", "SUB/10"}},
      {kAttrAnyEntry,
       {"HIDDEN~1/02", "FIFO/04", "PLAIN.TXT/00", "RO.TXT/01", "RODIR/11", "SUB/10"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Search(files, "*.*", c.attributes, true), c.found) << int(c.attributes);

  // "." and ".." lead a subdirectory's entries, as directories.
  MakeFile("sub/inner.dny");
  EXPECT_EQ(Search(files, "sub\\*.*", kAttrAnyEntry, true),
            (std::vector<std::string>{"./10", "../10", "INNER.DNY/00"}));
  EXPECT_EQ(Search(files, "sub\\*.*", 0, true), (std::vector<std::string>{"INNER.DNY/00"}));
  EXPECT_EQ(Search(files, "c:\\sub\\*", kAttrDirectory), (std::vector<std::string>{".", ".."}));

  // Size and stamp of an entry.
  DirectorySearch search = files.StartSearch("plain.txt", 0);
  const std::optional<DirEntry> entry = search.Next();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size, 5);
  const FileResult<FileStatus> status = ReadStatusAt(AT_FDCWD, Host("plain.txt"), true);
  ASSERT_TRUE(status);
  EXPECT_EQ(entry->stamp, PackFileTime(status->time));
  EXPECT_FALSE(search.Next());

  EXPECT_FALSE(files.StartSearch("nothing.*", kAttrAnyEntry).Next());
  EXPECT_FALSE(files.StartSearch("c:\\nodir\\*.*", kAttrAnyEntry).Next());
  EXPECT_FALSE(files.StartSearch("D:\\*.*", kAttrAnyEntry).Next());
}

}  // namespace
}  // namespace wordkit
