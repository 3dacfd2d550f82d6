// A temporary directory that stands for drive C:'s root, for the drive's
// tests, with helpers to make host files and to read them back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "drive/dos_files.h"
#include "drive/replacement_file.h"
#include "tests/temp_dir.h"

namespace wordkit::testing {

class DriveFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeFile(const std::string& relative, const std::string& text = "", mode_t mode = 0644) {
    std::ofstream(Host(relative), std::ios::binary) << text;
    chmod(Host(relative).c_str(), mode);
  }
  void MakeDir(const std::string& relative) { std::filesystem::create_directories(Host(relative)); }
  std::string Contents(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names of a directory on the host, sorted.
  std::vector<std::string> HostNames(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(Host(relative)))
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
    DirectorySearch search = files.StartSearch(pattern, attributes);
    while (const std::optional<DirEntry> found = search.Next()) {
      const DirEntry& entry = *found;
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
  // A name bound and its file opened, as the programs open a file they
  // have accepted; why not, where either fails.
  static FileResult<InputFile> OpenByName(const DosFileSystem& files, const std::string& name) {
    FileResult<HostFile> bound = files.Bind(name);
    if (!bound) return bound.Error();
    return OpenRead(*bound);
  }
  static FileResult<ReplacementFile> ReplaceByName(const DosFileSystem& files,
                                                   const std::string& name) {
    FileResult<HostFile> bound = files.Bind(name);
    if (!bound) return bound.Error();
    return Replace(*bound);
  }
  std::string ReadAll(DosFileSystem& files, const std::string& name) {
    FileResult<InputFile> opened = OpenByName(files, name);
    if (!opened) return "<error " + std::to_string(opened.Error().dosError) + ">";
    InputFile& file = *opened;
    std::string text;
    char buffer[64];
    int hostError = 0;
    for (long n; (n = file.Read(buffer, sizeof buffer, hostError)) > 0;) text.append(buffer, n);
    EXPECT_TRUE(file.Close());
    return text;
  }
  // Puts a new version of `name` in place: 0 when it is there, else the
  // MS-DOS error of the step that refused it.
  int WriteError(DosFileSystem& files, const std::string& name, const std::string& text) {
    FileResult<ReplacementFile> replacement = ReplaceByName(files, name);
    FileResult<> written = replacement ? FileResult<>() : replacement.Error();
    if (replacement) {
      int hostError = 0;
      EXPECT_EQ(replacement->Sink().Write(text.data(), text.size(), hostError),
                static_cast<long>(text.size()));
      written = replacement->Finish();
      if (written) written = replacement->Install();
    }
    if (written) return 0;
    EXPECT_NE(written.Error().hostError, 0) << name;
    return written.Error().dosError;
  }
  HostFile Bound(DosFileSystem& files, const std::string& name) {
    FileResult<HostFile> bound = files.Bind(name);
    EXPECT_TRUE(bound) << name;
    return bound ? *std::move(bound) : HostFile{};
  }
  int TestOpenError(DosFileSystem& files, const std::string& name, OpenAccess access) {
    const TestedName tested = files.TestName(name, access);
    if (tested.result) return 0;
    EXPECT_NE(tested.result.Error().hostError, 0) << name;
    return tested.result.Error().dosError;
  }

  TempDir dir_{"wordkit-dos"};
  const std::string root_ = dir_.Path();
};

}  // namespace wordkit::testing
