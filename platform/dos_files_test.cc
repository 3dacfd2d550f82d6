#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;

// A temporary directory that stands for drive C:'s root.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeFile(const std::string& relative, const std::string& text = "", mode_t mode = 0644) {
    std::ofstream(Host(relative), std::ios::binary) << text;
    chmod(Host(relative).c_str(), mode);
  }
  void MakeDir(const std::string& relative) { fs::create_directories(Host(relative)); }
  std::string Contents(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names of a directory on the host, sorted.
  std::vector<std::string> HostNames(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(Host(relative)))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The names a search finds, each with "/" and its attribute byte in hex
  // when `withAttributes` is set.
  std::vector<std::string> Search(DosFileSystem& files, const std::string& pattern,
                                  std::uint8_t attributes = kAttrAnyEntry,
                                  bool withAttributes = false) {
    std::vector<std::string> names;
    DirectorySearch search;
    DirEntry entry;
    for (bool found = files.FindFirst(pattern, attributes, search, entry); found;
         found = files.FindNext(search, entry)) {
      std::string name = entry.name;
      if (withAttributes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "/%02X", entry.attributes);
        name += hex;
      }
      names.push_back(name);
    }
    return names;
  }
  std::string ReadAll(DosFileSystem& files, const std::string& name) {
    InputFile file;
    FileError error;
    if (!files.OpenRead(name, file, error)) return "<error " + std::to_string(error.dosError) + ">";
    std::string text;
    char buffer[64];
    int hostError = 0;
    for (long n; (n = file.Read(buffer, sizeof buffer, hostError)) > 0;) text.append(buffer, n);
    int closeError = 0;
    EXPECT_TRUE(file.Close(closeError));
    return text;
  }
  bool Write(DosFileSystem& files, const std::string& name, const std::string& text,
             FileError& error) {
    OutputFile file;
    if (!files.Create(name, file, error)) return false;
    int hostError = 0;
    EXPECT_EQ(file.Write(text.data(), text.size(), hostError), static_cast<long>(text.size()));
    return file.Close(hostError);
  }
  int TestOpenError(DosFileSystem& files, const std::string& name, OpenAccess access) {
    FileInfo info;
    FileError error;
    if (files.TestOpen(name, access, info, error)) return 0;
    EXPECT_NE(error.hostError, 0) << name;
    return error.dosError;
  }

  testing::TempDir dir_{"wordkit-dos"};
  const std::string root_ = dir_.path();
};

TEST_F(DosFilesTest, FullPathExpansion) {
  MakeDir("work/dicts");
  DosFileSystem files(root_, Host("work/dicts"));
  ASSERT_EQ(files.CurrentDirectory(), "C:\\WORK\\DICTS");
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
  EXPECT_EQ(files.CurrentDirectory(), "C:\\PROJECTS\\SOME-LONG-DIRECTORY.D");
  std::string host;
  FileError error;
  ASSERT_TRUE(files.HostPath("c:\\projects\\some-long-directory.d\\x.dny", host, error));
  EXPECT_EQ(host, Host("Projects/Some-Long-Directory.d/x.dny"));

  // A directory whose name has a case twin, a blank or a device's name part
  // can only be reached through its alias.
  MakeDir("TWIN");
  MakeDir("Twin");
  MakeDir("my dir");
  MakeDir("aux.d");
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {{"TWIN", "C:\\TWIN"},
               {"Twin", "C:\\TWIN~1"},
               {"my dir", "C:\\MYDIR~1"},
               {"aux.d", "C:\\AUX~1.D"},
               {"", "C:\\"}};
  for (const auto& c : cases) {
    DosFileSystem twin(root_, Host(c.host));
    EXPECT_EQ(twin.CurrentDirectory(), c.dos) << c.host;
    ASSERT_TRUE(twin.HostPath("probe", host, error)) << c.host;
    EXPECT_EQ(host, Host(std::string(c.host) + (c.host[0] ? "/" : "") + "probe"));
  }

  // A working directory outside the root is taken as the root.
  DosFileSystem outside(Host("Projects"), "/");
  EXPECT_EQ(outside.CurrentDirectory(), "C:\\");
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
      {"A.TXT", "upper"},     {"A.txt", "upper"},  // no exact match: the first in byte order
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(files, c.name), c.text) << c.name;

  // A new file gets the name as given; where a case twin exists, that file
  // is written instead of a second one.
  FileError error;
  ASSERT_TRUE(Write(files, "c:\\new.dny", "fresh", error));
  ASSERT_TRUE(Write(files, "c:\\english.dny", "two", error));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"A.TXT", "English.Dny", "a.txt", "new.dny"}));
  EXPECT_EQ(Contents("English.Dny"), "two");
  EXPECT_EQ(Contents("new.dny"), "fresh");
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
  FileError error;
  ASSERT_TRUE(Write(files, "caf\x82.dny", "accent", error));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"caf\xC3\xA9.dny"}));
  EXPECT_EQ(Search(files, "*.*"), (std::vector<std::string>{"CAF\x82.DNY"}));
  EXPECT_EQ(ReadAll(files, "CAF\x82.DNY"), "accent");
}

TEST_F(DosFilesTest, DeviceNames) {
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

  MakeDir("dir");
  DosFileSystem files(root_, root_);
  // Every device exists, in any directory that exists.
  for (const char* name : {"nul", "NUL.BCK", "c:\\dir\\nul", "con", "prn", "lpt1", "com2", "aux",
                           "clock$", "nul.dny"}) {
    EXPECT_EQ(TestOpenError(files, name, OpenAccess::kReadOnly), 0) << name;
    EXPECT_EQ(TestOpenError(files, name, OpenAccess::kReadWrite), 0) << name;
  }
  EXPECT_EQ(TestOpenError(files, "c:\\nodir\\nul", OpenAccess::kReadOnly), kDosPathNotFound);
  EXPECT_EQ(TestOpenError(files, "nul\\x", OpenAccess::kReadOnly), kDosPathNotFound);
  EXPECT_EQ(TestOpenError(files, "c:\\dir\\con\\x.dny", OpenAccess::kReadOnly), kDosPathNotFound);

  // NUL reads empty and takes every write; the other devices read empty
  // but cannot be created; the console is neither read nor created here.
  FileError error;
  EXPECT_EQ(ReadAll(files, "nul"), "");
  EXPECT_EQ(ReadAll(files, "prn"), "");
  EXPECT_EQ(ReadAll(files, "con"), "<error 5>");
  EXPECT_TRUE(Write(files, "nul.bck", "gone", error));
  EXPECT_TRUE(Write(files, "c:\\dir\\NUL", "gone", error));
  for (const char* name : {"con", "prn", "lpt1", "com2", "aux", "clock$", "con.dny"}) {
    EXPECT_FALSE(Write(files, name, "x", error)) << name;
    EXPECT_EQ(error.dosError, kDosAccessDenied) << name;
  }
  EXPECT_TRUE(files.IsConsoleDevice("c:\\dir\\con.txt"));
  EXPECT_FALSE(files.IsConsoleDevice("nul"));

  // A device is never deleted, and nothing of this reached the disk.
  EXPECT_FALSE(files.Delete("nul", error));
  EXPECT_EQ(error.dosError, kDosAccessDenied);
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"dir"}));
  EXPECT_TRUE(HostNames("dir").empty());

  // Searches find a device by its name, never by a wildcard.
  EXPECT_EQ(Search(files, "nul", 0, true), (std::vector<std::string>{"NUL/40"}));
  EXPECT_EQ(Search(files, "c:\\dir\\Con.Txt", 0, true), (std::vector<std::string>{"CON/40"}));
  EXPECT_TRUE(Search(files, "c:\\nodir\\nul").empty());
  EXPECT_TRUE(Search(files, "NU?").empty());
}

TEST_F(DosFilesTest, ReadOnlyFilesAndWriteProtectedDirectories) {
  MakeFile("ro.dny", "keep", 0444);
  MakeDir("locked");
  MakeFile("locked/old.dny", "old");
  chmod(Host("locked").c_str(), 0555);
  DosFileSystem files(root_, root_);
  FileError error;

  // Read-only: found by the read-only test and readable, but not opened
  // for writing, created over, replaced or deleted, even by root.
  EXPECT_EQ(TestOpenError(files, "ro.dny", OpenAccess::kReadOnly), 0);
  EXPECT_EQ(TestOpenError(files, "ro.dny", OpenAccess::kReadWrite), kDosAccessDenied);
  EXPECT_EQ(ReadAll(files, "ro.dny"), "keep");
  EXPECT_FALSE(Write(files, "ro.dny", "lost", error));
  EXPECT_EQ(error.dosError, kDosAccessDenied);
  ReplacementFile replacement;
  EXPECT_FALSE(files.Replace("ro.dny", replacement, error));
  EXPECT_EQ(error.dosError, kDosAccessDenied);
  EXPECT_FALSE(files.Delete("ro.dny", error));
  EXPECT_EQ(error.dosError, kDosAccessDenied);
  EXPECT_EQ(Contents("ro.dny"), "keep");

  // A directory that cannot be written: its files can be opened, but
  // nothing is made, replaced or deleted in it.
  EXPECT_EQ(TestOpenError(files, "locked\\old.dny", OpenAccess::kReadWrite), 0);
  EXPECT_FALSE(Write(files, "locked\\new.dny", "x", error));
  EXPECT_EQ(error.dosError, kDosAccessDenied);
  EXPECT_FALSE(Write(files, "locked\\old.dny", "x", error));
  EXPECT_FALSE(files.Replace("locked\\old.dny", replacement, error));
  EXPECT_FALSE(files.Delete("locked\\old.dny", error));
  EXPECT_EQ(error.dosError, kDosAccessDenied);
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
  FileError error;
  EXPECT_FALSE(files.Delete("missing.dny", error));
  EXPECT_EQ(error.dosError, kDosFileNotFound);
  EXPECT_FALSE(files.Delete("nodir\\missing.dny", error));
  EXPECT_EQ(error.dosError, kDosPathNotFound);
  EXPECT_FALSE(Write(files, "D:\\new.dny", "x", error));
  EXPECT_TRUE(files.Delete("FILE.DNY", error));
  EXPECT_TRUE(HostNames().empty());
}

TEST_F(DosFilesTest, FifosAndDirectoriesAreRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo(Host("pipe.dny").c_str(), 0644), 0);
  MakeDir("folder.dny");
  DosFileSystem files(root_, root_);
  // A hang here would be the fault; the alarm turns it into a failure.
  alarm(20);
  for (const char* name : {"pipe.dny", "folder.dny"}) {
    EXPECT_EQ(TestOpenError(files, name, OpenAccess::kReadOnly), kDosAccessDenied) << name;
    EXPECT_EQ(TestOpenError(files, name, OpenAccess::kReadWrite), kDosAccessDenied) << name;
    EXPECT_EQ(ReadAll(files, name), "<error 5>") << name;
    FileError error;
    EXPECT_FALSE(Write(files, name, "x", error)) << name;
    EXPECT_EQ(error.dosError, kDosAccessDenied) << name;
    ReplacementFile replacement;
    EXPECT_FALSE(files.Replace(name, replacement, error)) << name;
    EXPECT_FALSE(files.Delete(name, error)) << name;
    EXPECT_EQ(error.dosError, kDosAccessDenied) << name;
  }
  alarm(0);
  EXPECT_TRUE(fs::is_fifo(Host("pipe.dny")));
  EXPECT_TRUE(fs::is_directory(Host("folder.dny")));
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"folder.dny", "pipe.dny"}));
}

TEST_F(DosFilesTest, MaskMatching) {
  for (const char* name : {"a.day", "abc.dxy", "aardvark.doy", "b.day", "abc.dy", "a.txt", "noext",
                           "longfile.tex", "ab"})
    MakeFile(name);
  DosFileSystem files(root_, root_);
  const struct {
    const char* mask;
    std::vector<std::string> found;
  } cases[] = {
      {"A*.D?Y", {"A.DAY", "AARDVARK.DOY", "ABC.DXY"}},  // not B.DAY, not ABC.DY
      {"*", {"AB", "NOEXT"}},                            // only names without extension
      {"*.", {"AB", "NOEXT"}},                           // the same as *
      {"A?.TXT", {"A.TXT"}},                             // ? matches the padding
      {"A*B", {"AB"}},                                   // A*B is A*
      {"LONGFILENAME.TEXT", {"LONGFILE.TEX"}},           // fields cut to 8 and 3
      {"*.D*", {"A.DAY", "AARDVARK.DOY", "ABC.DXY", "ABC.DY", "B.DAY"}},
      {"????", {"AB"}},      // up to four letters, no extension
      {"a.day", {"A.DAY"}},  // no wildcards, any case
      {"*.*",
       {"A.DAY", "A.TXT", "AARDVARK.DOY", "AB", "ABC.DXY", "ABC.DY", "B.DAY", "LONGFILE.TEX",
        "NOEXT"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search(files, c.mask), c.found) << c.mask;
  }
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
  DirectorySearch search;
  DirEntry entry;
  ASSERT_TRUE(files.FindFirst("plain.txt", 0, search, entry));
  EXPECT_EQ(entry.size, 5);
  FileTime time;
  FileError error;
  ASSERT_TRUE(files.GetFileTime("plain.txt", time, error));
  EXPECT_EQ(entry.stamp, PackFileTime(time));
  EXPECT_FALSE(files.FindNext(search, entry));
  EXPECT_EQ(search.Error(), kDosNoMoreFiles);

  EXPECT_FALSE(files.FindFirst("nothing.*", kAttrAnyEntry, search, entry));
  EXPECT_EQ(search.Error(), kDosFileNotFound);
  EXPECT_FALSE(files.FindFirst("c:\\nodir\\*.*", kAttrAnyEntry, search, entry));
  EXPECT_EQ(search.Error(), kDosPathNotFound);
  EXPECT_FALSE(files.FindFirst("D:\\*.*", kAttrAnyEntry, search, entry));
}

TEST_F(DosFilesTest, ExactTimeCopiedToAnotherFile) {
  MakeFile("old.dny", "x");
  MakeFile("old.bck", "x");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("old.dny").c_str(), times, 0), 0);
  DosFileSystem files(root_, root_);
  FileTime time;
  FileError error;
  ASSERT_TRUE(files.GetFileTime("OLD.DNY", time, error));
  EXPECT_EQ(time, (FileTime{1700000000, 123456789}));
  ASSERT_TRUE(files.SetFileTime("old.bck", time, error));
  struct stat info;
  ASSERT_EQ(stat(Host("old.bck").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);

  // The existence test gives the same time, packed as well.
  FileInfo fileInfo;
  ASSERT_TRUE(files.TestOpen("old.dny", OpenAccess::kReadWrite, fileInfo, error));
  EXPECT_EQ(fileInfo.time, time);
  EXPECT_EQ(fileInfo.stamp, PackFileTime(time));
  EXPECT_EQ(fileInfo.size, 1);

  // A device has no time to give; setting one does nothing.
  EXPECT_FALSE(files.GetFileTime("nul", time, error));
  EXPECT_TRUE(files.SetFileTime("nul.bck", time, error));
  EXPECT_FALSE(files.SetFileTime("missing.bck", time, error));
  EXPECT_EQ(error.dosError, kDosFileNotFound);
}

TEST(PackedFileTimeTest, LocalTimeInTwoSecondSteps) {
  struct tm local {};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  std::time_t seconds = mktime(&local);
  std::uint32_t stamp = PackFileTime({seconds, 999999999});
  std::uint32_t date = (44u << 9) | (3u << 5) | 15u;
  std::uint32_t timeOfDay = (13u << 11) | (45u << 5) | 15u;  // 31 seconds packed as 15
  EXPECT_EQ(stamp, date << 16 | timeOfDay);

  FileTime back;
  ASSERT_TRUE(UnpackFileTime(stamp, back));
  EXPECT_EQ(back, (FileTime{seconds - 1, 0}));  // the odd second is lost

  local = {};
  local.tm_year = 1979 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_isdst = -1;
  EXPECT_EQ(PackFileTime({mktime(&local), 0}), 0u);  // before 1980: none
  EXPECT_FALSE(UnpackFileTime(0, back));
  EXPECT_FALSE(UnpackFileTime(date << 16 | (24u << 11), back));  // hour 24 names no time
}

TEST_F(DosFilesTest, SameFileThroughLinksAndOtherSpellings) {
  MakeDir("dir");
  MakeFile("dir/words.dny", "w");
  MakeFile("other.dny", "o");
  ASSERT_EQ(link(Host("dir/words.dny").c_str(), Host("hard.dny").c_str()), 0);
  ASSERT_EQ(symlink(Host("dir/words.dny").c_str(), Host("soft.dny").c_str()), 0);
  DosFileSystem files(root_, Host("dir"));
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"words.dny", "C:\\DIR\\WORDS.DNY", true},  // relative and full
      {"words.dny", "..\\hard.dny", true},        // hard link
      {"words.dny", "\\soft.dny", true},          // symbolic link
      {"words.dny", "\\other.dny", false},        // another file
      {"words.dny", "missing.dny", false},        // a file that does not exist
      {"nul", "nul.dny", false},                  // devices are no files
  };
  for (const auto& c : cases)
    EXPECT_EQ(files.SameFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

TEST_F(DosFilesTest, ReplacementLeavesTheOldFileUntilCommitted) {
  MakeFile("words.dny", "old", 0640);
  DosFileSystem files(root_, root_);
  FileError error;
  int hostError = 0;
  {
    ReplacementFile file;
    ASSERT_TRUE(files.Replace("WORDS.DNY", file, error));
    ASSERT_EQ(file.Sink().Write("new", 3, hostError), 3);
    // Until the commit the old file is there as it was, beside a hidden
    // temporary.
    EXPECT_EQ(Contents("words.dny"), "old");
    EXPECT_EQ(HostNames().size(), 2u);
    EXPECT_EQ(Search(files, "*.*", 0), (std::vector<std::string>{"WORDS.DNY"}));
    ASSERT_TRUE(file.Commit(error));
  }
  EXPECT_EQ(Contents("words.dny"), "new");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));
  struct stat info;
  ASSERT_EQ(stat(Host("words.dny").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Discarded, or dropped without a commit: the old file stays.
  {
    ReplacementFile file;
    ASSERT_TRUE(files.Replace("words.dny", file, error));
    file.Sink().Write("lost", 4, hostError);
    file.Discard();
    EXPECT_FALSE(file.IsOpen());
  }
  {
    ReplacementFile file;
    ASSERT_TRUE(files.Replace("words.dny", file, error));
    file.Sink().Write("lost", 4, hostError);
  }
  EXPECT_EQ(Contents("words.dny"), "new");
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));

  // A caught signal removes the temporaries still open.
  {
    ReplacementFile file;
    ASSERT_TRUE(files.Replace("words.dny", file, error));
    EXPECT_EQ(HostNames().size(), 2u);
    RemoveTemporaryFiles();
    EXPECT_EQ(HostNames(), (std::vector<std::string>{"words.dny"}));
    EXPECT_FALSE(file.Commit(error));
    EXPECT_EQ(Contents("words.dny"), "new");
  }

  // A new file is made the same way; the null device is written directly.
  {
    ReplacementFile file;
    ASSERT_TRUE(files.Replace("fresh.dny", file, error));
    file.Sink().Write("f", 1, hostError);
    ASSERT_TRUE(file.Commit(error));
    ASSERT_TRUE(files.Replace("nul", file, error));
    EXPECT_EQ(file.Sink().Write("gone", 4, hostError), 4);
    ASSERT_TRUE(file.Commit(error));
  }
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"fresh.dny", "words.dny"}));
  EXPECT_EQ(Contents("fresh.dny"), "f");
}

TEST_F(DosFilesTest, ReplacementThroughASymbolicLinkKeepsTheLink) {
  MakeDir("real");
  MakeFile("real/words.dny", "old");
  ASSERT_EQ(symlink("real/words.dny", Host("link.dny").c_str()), 0);
  DosFileSystem files(root_, root_);
  ReplacementFile file;
  FileError error;
  int hostError = 0;
  ASSERT_TRUE(files.Replace("link.dny", file, error));
  file.Sink().Write("new", 3, hostError);
  ASSERT_TRUE(file.Commit(error));
  EXPECT_TRUE(fs::is_symlink(Host("link.dny")));
  EXPECT_EQ(Contents("real/words.dny"), "new");
}

TEST_F(DosFilesTest, FreeAndTotalBytes) {
  DosFileSystem files(root_, root_);
  long long freeBytes = files.FreeBytes(3);
  long long totalBytes = files.TotalBytes(3);
  EXPECT_GE(freeBytes, 0);
  EXPECT_GT(totalBytes, 0);
  EXPECT_LE(freeBytes, totalBytes);
  EXPECT_GT(files.TotalBytes(0), 0);  // the current drive is C:
  for (int drive : {1, 2, 4, 26}) {
    EXPECT_EQ(files.FreeBytes(drive), -1) << drive;
    EXPECT_EQ(files.TotalBytes(drive), -1) << drive;
  }
  long long dirFree = 0, dirTotal = 0;
  EXPECT_TRUE(files.DiskSpace("c:\\", dirFree, dirTotal));
  EXPECT_EQ(dirTotal, totalBytes);
  EXPECT_FALSE(files.DiskSpace("d:\\", dirFree, dirTotal));
  EXPECT_EQ(dirFree, -1);
}

TEST(FileNameCharTest, RefusesControlsBlankAndTheFourteen) {
  std::string refused;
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

}  // namespace
}  // namespace wordkit
