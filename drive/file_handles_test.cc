#include "drive/file_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/crc32.h"
#include "drive/dos_files.h"
#include "tests/drive_fixture.h"

namespace wordkit {
namespace {

class FileHandlesTest : public testing::DriveFixture {};

TEST_F(FileHandlesTest, ExactTimeCopiedToAnotherFile) {
  MakeFile("old.dny", "x");
  MakeFile("old.bck", "x");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("old.dny").c_str(), times, 0), 0);
  DosFileSystem files(root_, root_);
  // The existence test takes the time, exact, and the size.
  const TestedName tested = files.TestName("OLD.DNY", OpenAccess::kReadWrite);
  ASSERT_TRUE(tested.result);
  const HostFile& old = tested.file;
  EXPECT_EQ(old.status.time, (FileTime{1700000000, 123456789}));
  EXPECT_EQ(old.status.size, 1);

  FileResult<InputFile> openedBackup = OpenByName(files, "old.bck");
  ASSERT_TRUE(openedBackup);
  InputFile& backup = *openedBackup;
  ASSERT_TRUE(backup.SetTime(old.status.time));
  const FileResult<FileStatus> now = backup.Status();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->time, old.status.time);
  struct stat info;
  ASSERT_EQ(stat(Host("old.bck").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);

  // A device has no time; setting one leaves it alone.
  FileResult<InputFile> openedDevice = OpenByName(files, "nul");
  ASSERT_TRUE(openedDevice);
  InputFile& device = *openedDevice;
  const FileResult<FileStatus> deviceStatus = device.Status();
  EXPECT_TRUE(deviceStatus);
  EXPECT_EQ(deviceStatus->kind, FileStatus::Kind::kMissing);
  EXPECT_TRUE(device.SetTime(old.status.time));
}

TEST_F(FileHandlesTest, AnInputsCrcCoversEveryByteReadUntilItIsForgone) {
  const std::string text = "alpha\r\nbeta\r\ngamma\r\n";
  MakeFile("words.dny", text);
  DosFileSystem files(root_, root_);
  {
    // Read in pieces, what is left by ReadToEnd: the CRC of the whole.
    FileResult<InputFile> opened = OpenByName(files, "words.dny");
    ASSERT_TRUE(opened);
    InputFile& input = *opened;
    char buffer[4];
    int hostError = 0;
    ASSERT_EQ(input.Read(buffer, sizeof buffer, hostError), 4);
    EXPECT_EQ(input.Crc(), Crc32(text.substr(0, 4)));
    ASSERT_TRUE(input.ReadToEnd());
    EXPECT_EQ(input.Crc(), Crc32(text));
  }
  {
    // Forgone after a first piece: the rest reads the same, the CRC stays
    // that of the first piece.
    FileResult<InputFile> opened = OpenByName(files, "words.dny");
    ASSERT_TRUE(opened);
    InputFile& input = *opened;
    char buffer[64];
    int hostError = 0;
    ASSERT_EQ(input.Read(buffer, 7, hostError), 7);
    input.ForgoCrc();
    const long rest = input.Read(buffer + 7, sizeof buffer - 7, hostError);
    ASSERT_EQ(rest, static_cast<long>(text.size() - 7));
    EXPECT_EQ(std::string(buffer, text.size()), text);
    EXPECT_EQ(input.Crc(), Crc32(text.substr(0, 7)));
  }
}

TEST_F(FileHandlesTest, InputsAreReadWithoutWaiting) {
  // A read that would wait (as one of /proc/kmsg does) fails at once
  // instead; files written to wait as usual.
  MakeFile("words.dny", "abc");
  for (bool nonBlocking : {true, false}) {
    const FileResult<int> opened =
        OpenRegularFileAt(AT_FDCWD, Host("words.dny"), O_RDONLY, nonBlocking);
    ASSERT_TRUE(opened);
    const int fd = *opened;
    ASSERT_GE(fd, 0);
    EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, nonBlocking);
    close(fd);
  }
}

}  // namespace
}  // namespace wordkit
