// File names as the user types them: the 8.3 rules, the device names, the
// lower-case form that names are compared in, and the merger's two small
// tests on a name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_line.h"
#include "console/console.h"
#include "drive/dos_files.h"
#include "drive/dos_names.h"
#include "drive/host_file.h"

namespace wordkit {

namespace file_names_detail {
constexpr std::array<std::uint8_t, 32> MakeAllowedFileNameChars() {
  std::array<std::uint8_t, 32> set{};
  for (int c = 0; c < 256; ++c)
    if (IsFileNameChar(static_cast<unsigned char>(c)))
      set[c / 8] = static_cast<std::uint8_t>(set[c / 8] | (1 << (c % 8)));
  return set;
}
constexpr std::array<const char*, std::size(kDevices)> MakeDeviceNames() {
  std::array<const char*, std::size(kDevices)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kDevices[i].name;
  return names;
}
}  // namespace file_names_detail

// The characters that may stand anywhere in a file name, directory part
// included (IsFileNameChar): bit n mod 8 of byte n div 8 stands for code n.
inline constexpr std::array<std::uint8_t, 32> AllowedFileNameChars =
    file_names_detail::MakeAllowedFileNameChars();

constexpr bool IsAllowedFileNameChar(unsigned char c) {
  return (AllowedFileNameChars[c / 8] >> (c % 8) & 1) != 0;
}

// The reserved device names, in the order they are compared.
inline constexpr std::array<const char*, std::size(kDevices)> DeviceNames =
    file_names_detail::MakeDeviceNames();

// Checks a name as typed, before any expansion: true for a good name, which
// gets no message. A refused name gets one message line; the caller beeps.
bool CheckFileName(Console& console, const TextLine& name);

// True when the whole name, a to z taken as A to Z, is one of DeviceNames:
// CON.DNY and A:CON are not device names here.
bool IsDeviceName(const TextLine& name);

// What an existence test found: the host file the name was bound to, for
// every later step to work on (also where no file exists yet, where one of
// that name would be made), whether it exists, and its packed date-and-time
// stamp where the test reads one (0 otherwise, and for a device).
struct FileTest {
  HostFile file;
  bool exists = false;
  std::uint32_t stamp = 0;
};

// Whether the file or device can be opened with `access` and closed
// again. With read-only access a read-only file exists, and so do the
// devices but the console, which cannot be read; kOverwrite also finds the
// console. Reads no stamp.
FileTest FileExists(const DosFileSystem& files, const TextLine& name,
                    OpenAccess access = OpenAccess::kReadOnly);

// True for the console's name "con" in any case, and nothing else: the one
// test of whether a name means the console.
bool IsConsoleName(const TextLine& name);

// A name as the programs keep it once accepted: a device name exactly as
// typed, any other name the full path in lower case that `file`, the host
// file `name` was bound to, was found under (its own listed name, which
// leads back to it also where it has a case twin), so that two spellings
// of one file compare equal. A name whose path does not exist keeps its
// whole expansion. A path longer than a TextLine is shortened to fit; a
// device's to the drive, "...\" and its final name, which leads back to
// the device.
TextLine AcceptedFileName(const DosFileSystem& files, const TextLine& name, const HostFile& file);

// A DOS path as messages show it: whole when it fits a TextLine, else the
// drive, "...\" and as many whole components from its end as fit, so that
// the file's own name is always there: c:\...\dicts\english.dny. Where
// not even the last one fits, as much of its final name (after its last
// colon, if any) as fits, from its start.
TextLine ShortenedPath(std::string_view path);

}  // namespace wordkit
