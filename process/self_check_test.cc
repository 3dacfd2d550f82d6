#include "process/self_check.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/crc32.h"
#include "tests/temp_dir.h"

namespace wordkit {
namespace {

namespace fs = std::filesystem;

// The marker, taken from the record: written out here, it would be a second
// copy in the test program's own read-only data.
const std::string kMarker = SelfCheckMarker();
constexpr std::size_t kRecordLength = 16;

// The scan of the program file at `path`, as the build's stamping reads it.
StampScan ScanPath(const std::string& path, std::span<char> buffer) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return StampScan{};
  const StampScan scan = ScanProgramFile(fd, buffer);
  close(fd);
  return scan;
}

TEST(SelfCheckMarkerTest, IsTheTwelveBytesBeforeTheCrc) {
  EXPECT_EQ(kMarker.size(), kRecordLength - 4);
  EXPECT_EQ(kMarker.substr(0, 8), "WK-SELF-");
}

// Bytes around the record. They hold beginnings of the marker, so that a
// piece boundary also falls inside something that only looks like one.
std::string Filler(std::size_t length) {
  const std::string pattern = kMarker.substr(0, 10) + "\xff" + kMarker.substr(0, 5) + '\0';
  std::string text;
  while (text.size() < length) text += pattern;
  text.resize(length);
  return text;
}

// The small program that most tests build, laid out as the linker lays out
// a real one:
//   [0, 288)    the ELF header and four program headers  } the first load,
//   [288, 388)  read-only data, a note at [300, 324)     } read-only
//   [388, 588)  code, the second load: read and execute
//   [588, 688)  data, the third load: read and write
//   [688, 838)  what no segment loads: the section headers and symbol
//               tables of a program that is not stripped
constexpr std::size_t kHeadersEnd = sizeof(Elf64_Ehdr) + 4 * sizeof(Elf64_Phdr);
constexpr std::size_t kRodataLength = 100;
constexpr std::size_t kNoteAt = kHeadersEnd + 12;
constexpr std::size_t kNoteLength = 24;
constexpr std::size_t kCodeAt = kHeadersEnd + kRodataLength;
constexpr std::size_t kCodeLength = 200;
constexpr std::size_t kDataAt = kCodeAt + kCodeLength;
constexpr std::size_t kDataLength = 100;
constexpr std::size_t kUnloadedAt = kDataAt + kDataLength;
constexpr std::size_t kUnloadedLength = 150;
constexpr std::size_t kFileLength = kUnloadedAt + kUnloadedLength;

// Where the record lies in the code unless a test says otherwise.
constexpr std::size_t kRecordInCode = 40;

// `bytes` with a record, whose CRC bytes are zero, at `at`.
std::string WithRecord(std::string bytes, std::size_t at) {
  bytes.replace(at, kRecordLength, kMarker + std::string(4, '\0'));
  return bytes;
}

std::string DefaultRodata() {
  std::string rodata = Filler(kRodataLength);
  rodata.replace(kNoteAt - kHeadersEnd, kNoteLength,
                 std::string("\4\0\0\0\24\0\0\0\3\0\0\0GNU\0", 16) + "build-id");
  return rodata;
}

struct Parts {
  std::string rodata = DefaultRodata();
  std::string code = WithRecord(Filler(kCodeLength), kRecordInCode);
  std::string data = Filler(kDataLength);
};

template <typename T>
void Put(std::string& file, std::size_t at, const T& value) {
  std::memcpy(file.data() + at, &value, sizeof value);
}

std::string Program(const Parts& parts = {}) {
  std::string file(kFileLength, '\0');
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_entry = kCodeAt;
  header.e_phoff = sizeof(Elf64_Ehdr);
  header.e_shoff = kUnloadedAt;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = 4;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 2;
  header.e_shstrndx = 1;
  Put(file, 0, header);
  const Elf64_Phdr segments[] = {
      {PT_LOAD, PF_R, 0, 0, 0, kCodeAt, kCodeAt, 0x1000},
      {PT_LOAD, PF_R | PF_X, kCodeAt, kCodeAt, kCodeAt, kCodeLength, kCodeLength, 0x1000},
      {PT_LOAD, PF_R | PF_W, kDataAt, kDataAt, kDataAt, kDataLength, kDataLength, 0x1000},
      {PT_NOTE, PF_R, kNoteAt, kNoteAt, kNoteAt, kNoteLength, kNoteLength, 4},
  };
  for (std::size_t i = 0; i < std::size(segments); ++i)
    Put(file, sizeof(Elf64_Ehdr) + i * sizeof(Elf64_Phdr), segments[i]);
  file.replace(kHeadersEnd, kRodataLength, parts.rodata);
  file.replace(kCodeAt, kCodeLength, parts.code);
  file.replace(kDataAt, kDataLength, parts.data);
  file.replace(kUnloadedAt, kUnloadedLength, Filler(kUnloadedLength));
  return file;
}

// The CRC that the rule gives the small program whose record's CRC bytes
// lie at `crcAt` in the code, written out for this layout: the first load
// without e_shoff, e_shentsize, e_shnum and e_shstrndx and without the
// note, then the code without the CRC bytes.
std::uint32_t ExpectedCrc(const std::string& file, std::size_t crcAt) {
  const std::pair<std::size_t, std::size_t> covered[] = {
      {0, offsetof(Elf64_Ehdr, e_shoff)},
      {offsetof(Elf64_Ehdr, e_flags), offsetof(Elf64_Ehdr, e_shentsize)},
      {sizeof(Elf64_Ehdr), kNoteAt},
      {kNoteAt + kNoteLength, kCodeAt},
      {kCodeAt, crcAt},
      {crcAt + 4, kCodeAt + kCodeLength},
  };
  std::uint32_t crc = 0;
  for (const auto& [begin, end] : covered) crc = Crc32(file.substr(begin, end - begin), crc);
  return crc;
}

std::string WithCrc(std::string file, std::size_t crcAt, std::uint32_t crc) {
  for (std::size_t i = 0; i < 4; ++i) file[crcAt + i] = static_cast<char>(crc >> (8 * i));
  return file;
}

// The small program with its record at `recordAt` in the code, stamped as
// the rule says.
std::string Stamped(std::size_t recordAt = kRecordInCode) {
  Parts parts;
  parts.code = WithRecord(Filler(kCodeLength), recordAt);
  const std::string file = Program(parts);
  const std::size_t crcAt = kCodeAt + recordAt + kMarker.size();
  return WithCrc(file, crcAt, ExpectedCrc(file, crcAt));
}

constexpr std::size_t kCrcAt = kCodeAt + kRecordInCode + kRecordLength - 4;

std::string Changed(std::string file, std::size_t at) {
  file[at] = static_cast<char>(file[at] ^ 0x5A);
  return file;
}

class SelfCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string Write(const std::string& contents, const std::string& name = "program") {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static SelfCheckResult Check(const std::string& path, std::size_t pieceSize) {
    std::vector<char> buffer(pieceSize);
    return JudgeStamp(ScanPath(path, buffer));
  }

  testing::TempDir temp_{"wordkit-selfcheck"};
  const std::string dir_ = temp_.Path();
};

// Pieces of one byte (every byte alone), of eleven (shorter than the
// marker), of sixteen (as long as the record) and of 64 KiB (each range in
// one).
constexpr std::size_t kLargePieces = std::size_t{64} * 1024;
const std::size_t kPieceSizes[] = {1, 11, 16, kLargePieces};

TEST_F(SelfCheckTest, StampingWritesTheCrcOfTheCoveredBytesAndNothingElse) {
  // The CRC bytes hold an old stamp, which stamping replaces.
  const std::string path = Write(WithCrc(Program(), kCrcAt, 0x12345678));
  const std::optional<std::string> error = StampProgramFile(path.c_str());
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(Read(path), Stamped());
  for (std::size_t pieceSize : kPieceSizes)
    EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kIntact) << pieceSize;
  std::vector<char> buffer(16);
  const StampScan scan = ScanPath(path, buffer);
  EXPECT_TRUE(scan.readable && scan.wellFormed && !scan.recordCut);
  EXPECT_EQ(scan.records, 1u);
  EXPECT_EQ(scan.crcOffset, kCrcAt);
  EXPECT_EQ(scan.storedCrc, scan.crc);
}

TEST_F(SelfCheckTest, FindsTheRecordWhereverThePieceBoundariesFall) {
  // The record starts at every byte of the code from the first to past the
  // third boundary of sixteen-byte pieces, so that a boundary falls before
  // it, after each of the marker's bytes, after each of the CRC's, and after
  // it; and last in the code, so that its CRC bytes end the range.
  std::vector<std::size_t> places;
  for (std::size_t at = 0; at <= 3 * 16 + 1; ++at) places.push_back(at);
  places.push_back(kCodeLength - kRecordLength);
  for (std::size_t at : places) {
    const std::string path = Write(Stamped(at));
    for (std::size_t pieceSize : kPieceSizes)
      EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kIntact)
          << "record at " << at << " in the code, pieces of " << pieceSize;
  }
}

TEST_F(SelfCheckTest, ChangesToWhatTheProgramRunsAreDamage) {
  const struct {
    const char* what;
    std::size_t at;
  } cases[] = {
      {"the ELF header's entry address", offsetof(Elf64_Ehdr, e_entry)},
      {"the ELF header's number of program headers", offsetof(Elf64_Ehdr, e_phnum)},
      {"a program header: the flags of the writable segment",
       sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr) + offsetof(Elf64_Phdr, p_flags)},
      {"read-only data before the note", kNoteAt - 1},
      {"read-only data after the note", kNoteAt + kNoteLength},
      {"the first byte of the code", kCodeAt},
      {"the last byte of the code", kCodeAt + kCodeLength - 1},
      {"the marker of the record", kCodeAt + kRecordInCode + 3},
      {"the stored CRC", kCrcAt + 2},
  };
  const std::string good = Stamped();
  for (const auto& c : cases) {
    const std::string path = Write(Changed(good, c.at));
    for (std::size_t pieceSize : kPieceSizes)
      EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kDamaged)
          << c.what << ", pieces of " << pieceSize;
  }
}

TEST_F(SelfCheckTest, ChangesOutsideWhatTheProgramRunsAreNot) {
  const std::string good = Stamped();
  std::string stripped = good.substr(0, kUnloadedAt);
  Put<Elf64_Off>(stripped, offsetof(Elf64_Ehdr, e_shoff), 0);
  Put<Elf64_Half>(stripped, offsetof(Elf64_Ehdr, e_shnum), 0);
  Put<Elf64_Half>(stripped, offsetof(Elf64_Ehdr, e_shstrndx), 0);
  const struct {
    const char* what;
    std::string contents;
  } cases[] = {
      {"the note (a build id rewritten)", Changed(good, kNoteAt + kNoteLength - 1)},
      {"the ELF header's offset of the section headers",
       Changed(good, offsetof(Elf64_Ehdr, e_shoff))},
      {"the ELF header's size of a section header",
       Changed(good, offsetof(Elf64_Ehdr, e_shentsize))},
      {"the ELF header's number of section headers",
       Changed(good, offsetof(Elf64_Ehdr, e_shnum) + 1)},
      {"the ELF header's index of the section names",
       Changed(good, offsetof(Elf64_Ehdr, e_shstrndx))},
      {"the writable data", Changed(good, kDataAt + 10)},
      {"what no segment loads (section headers, symbol tables)", Changed(good, kUnloadedAt + 20)},
      {"all that no segment loads cut off, and the ELF header's section fields zero, as strip "
       "does",
       stripped},
      {"more appended", good + Filler(70)},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.contents);
    for (std::size_t pieceSize : kPieceSizes)
      EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kIntact)
          << c.what << ", pieces of " << pieceSize;
  }
}

std::string Other(std::string file, std::size_t at, char value) {
  file[at] = value;
  return file;
}

// Programs that the check finds damaged and stamping refuses, with the
// reason stamping gives.
struct BadProgram {
  const char* what;
  std::string contents;
  const char* refusal;
};

constexpr char kNoElf[] = "not a whole ELF64 program of this machine's byte order";
constexpr char kNoRecord[] = "expected exactly one self-check record in the read-only loaded bytes";

std::vector<BadProgram> BadPrograms() {
  Parts recordInData;
  recordInData.code = Filler(kCodeLength);
  recordInData.data = WithRecord(Filler(kDataLength), 30);
  Parts recordAcrossTheNote;
  recordAcrossTheNote.rodata = WithRecord(Filler(kRodataLength), kNoteAt - kHeadersEnd - 6);
  recordAcrossTheNote.code = Filler(kCodeLength);
  Parts crcPastTheCode;
  crcPastTheCode.code =
      WithRecord(Filler(kCodeLength + 2), kCodeLength - 14).substr(0, kCodeLength);
  Parts noRecord;
  noRecord.code = Filler(kCodeLength);
  Parts twoRecords;
  twoRecords.code = WithRecord(WithRecord(Filler(kCodeLength), 10), 100);
  const std::string good = Stamped();
  std::string loadPastTheEnd = Program();
  Put<Elf64_Xword>(loadPastTheEnd,
                   sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + offsetof(Elf64_Phdr, p_filesz),
                   kFileLength);
  return {
      {"an empty file", "", kNoElf},
      {"no ELF file, only beginnings of the marker", Filler(400), kNoElf},
      {"an ELF32 file", Other(good, EI_CLASS, ELFCLASS32), kNoElf},
      {"the other byte order",
       Other(good, EI_DATA, std::endian::native == std::endian::little ? ELFDATA2MSB : ELFDATA2LSB),
       kNoElf},
      {"cut short inside the ELF header", good.substr(0, 40), kNoElf},
      {"cut short inside the program headers", good.substr(0, sizeof(Elf64_Ehdr) + 70), kNoElf},
      {"cut short inside the code", good.substr(0, kCodeAt + 100), kNoElf},
      {"a load that reaches past the end of the file", loadPastTheEnd, kNoElf},
      {"no record", Program(noRecord), kNoRecord},
      {"a record only in the writable data", Program(recordInData), kNoRecord},
      {"a record split by the note", Program(recordAcrossTheNote), kNoRecord},
      {"a record whose CRC bytes run past the code", Program(crcPastTheCode), kNoRecord},
      {"two records", Program(twoRecords), kNoRecord},
  };
}

TEST_F(SelfCheckTest, AFileReadWholeWithoutAGoodRecordIsDamaged) {
  std::vector<BadProgram> cases = BadPrograms();
  cases.push_back({"a record never stamped: its CRC bytes are zero", Program(), ""});
  for (const auto& c : cases) {
    const std::string path = Write(c.contents);
    for (std::size_t pieceSize : kPieceSizes)
      EXPECT_EQ(Check(path, pieceSize), SelfCheckResult::kDamaged)
          << c.what << ", pieces of " << pieceSize;
  }
}

TEST_F(SelfCheckTest, StampingRefusesWhatTheCheckCouldNotPassAndLeavesItAlone) {
  for (const auto& c : BadPrograms()) {
    const std::string path = Write(c.contents);
    const std::optional<std::string> error = StampProgramFile(path.c_str());
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(*error, path + ": " + c.refusal) << c.what;
    EXPECT_EQ(Read(path), c.contents) << c.what;
  }
  const std::string missing = dir_ + "/missing";
  const std::optional<std::string> error = StampProgramFile(missing.c_str());
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, missing + ": No such file or directory");
}

TEST_F(SelfCheckTest, AFileThatCannotBeOpenedOrReadIsUnreadableNotDamaged) {
  fs::create_directory(dir_ + "/directory");
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"no such file", dir_ + "/missing"},
      {"a directory: it opens, but reading fails", dir_ + "/directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.path, 16), SelfCheckResult::kUnreadable) << c.what;
}

// The test program itself, as the linker made it: where its code, its
// writable data and its notes lie, and where its loaded bytes end.
struct LinkedProgram {
  std::string file;
  std::size_t code = 0;       // a byte at the entry point
  std::size_t data = 0;       // a byte of the first writable load
  std::size_t note = 0;       // a byte of the first note
  std::size_t loadedEnd = 0;  // the end of the last byte that a program header names
};

LinkedProgram ReadLinkedProgram(const std::string& file) {
  LinkedProgram program{file};
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    std::memcpy(&p, file.data() + header.e_phoff + i * sizeof p, sizeof p);
    program.loadedEnd = std::max<std::size_t>(program.loadedEnd, p.p_offset + p.p_filesz);
    if (p.p_type == PT_LOAD && header.e_entry >= p.p_vaddr &&
        header.e_entry < p.p_vaddr + p.p_filesz)
      program.code = p.p_offset + (header.e_entry - p.p_vaddr);
    if (p.p_type == PT_LOAD && (p.p_flags & PF_W) && program.data == 0 && p.p_filesz > 0)
      program.data = p.p_offset + p.p_filesz / 2;
    if (p.p_type == PT_NOTE && program.note == 0) program.note = p.p_offset + p.p_filesz - 1;
  }
  return program;
}

TEST_F(SelfCheckTest, TheTestProgramHoldsOneRecordInItsReadOnlyLoadedBytes) {
  std::vector<char> buffer(kLargePieces);
  const StampScan scan = ScanPath("/proc/self/exe", buffer);
  EXPECT_TRUE(scan.readable);
  EXPECT_TRUE(scan.wellFormed);
  EXPECT_EQ(scan.records, 1u);
  EXPECT_FALSE(scan.recordCut);
}

// The running program's read-only segments as loaded hold the bytes of its
// file: the scan of what is loaded and the scan of the file find the same
// record at the same file offset and the same CRC.
TEST_F(SelfCheckTest, TheRunningProgramAsLoadedScansAsItsFileDoes) {
  std::vector<char> buffer(kLargePieces);
  const StampScan file = ScanPath("/proc/self/exe", buffer);
  const StampScan loaded = ScanRunningProgram();
  ASSERT_TRUE(file.readable && file.wellFormed);
  EXPECT_TRUE(loaded.readable);
  EXPECT_TRUE(loaded.wellFormed);
  EXPECT_EQ(loaded.records, file.records);
  EXPECT_EQ(loaded.recordCut, file.recordCut);
  EXPECT_EQ(loaded.crcOffset, file.crcOffset);
  EXPECT_EQ(loaded.storedCrc, file.storedCrc);
  EXPECT_EQ(loaded.crc, file.crc);
}

TEST_F(SelfCheckTest, ACopyOfTheTestProgramStampedKeepsItsStampAsStripAndRelinkingLeaveIt) {
  const std::string original = Read("/proc/self/exe");
  const std::string path = Write(original, "copy");
  const std::optional<std::string> error = StampProgramFile(path.c_str());
  ASSERT_FALSE(error) << *error;
  const LinkedProgram program = ReadLinkedProgram(Read(path));
  ASSERT_NE(program.code, 0u);
  ASSERT_NE(program.data, 0u);
  ASSERT_NE(program.note, 0u);
  ASSERT_LT(program.loadedEnd, program.file.size()) << "the test program holds no symbols";

  std::string stripped = program.file.substr(0, program.loadedEnd);
  Put<Elf64_Off>(stripped, offsetof(Elf64_Ehdr, e_shoff), 0);
  Put<Elf64_Half>(stripped, offsetof(Elf64_Ehdr, e_shnum), 0);
  Put<Elf64_Half>(stripped, offsetof(Elf64_Ehdr, e_shstrndx), 0);
  const struct {
    const char* what;
    std::string contents;
    SelfCheckResult result;
  } cases[] = {
      {"as stamped", program.file, SelfCheckResult::kIntact},
      {"its section headers and symbol tables cut off", stripped, SelfCheckResult::kIntact},
      {"the last byte of its symbol tables or section headers changed",
       Changed(program.file, program.file.size() - 1), SelfCheckResult::kIntact},
      {"a byte of a note changed", Changed(program.file, program.note), SelfCheckResult::kIntact},
      {"a byte of its writable data changed", Changed(program.file, program.data),
       SelfCheckResult::kIntact},
      {"the first byte of code it runs changed", Changed(program.file, program.code),
       SelfCheckResult::kDamaged},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Check(Write(c.contents, "changed"), kLargePieces), c.result) << c.what;
}

}  // namespace
}  // namespace wordkit
