#include "console/file_names.h"

#include <string>

#include "drive/dos_files.h"

namespace wordkit {

bool CheckFileName(Console& console, const TextLine& name) {
  // Positions as offsets: the separator ends the directory part, the last
  // dot after it starts the extension.
  std::size_t length = name.size();
  std::size_t separator = name.find_last_of("\\:");
  std::size_t finalStart = separator == TextLine::npos ? 0 : separator + 1;
  std::size_t dot = name.rfind('.');
  bool hasDot = dot != TextLine::npos && dot >= finalStart;

  if (finalStart == length) {
    console.WriteLine("NO FILENAME");
    return false;
  }
  for (char c : name) {
    if (!IsAllowedFileNameChar(static_cast<unsigned char>(c))) {
      console.WriteLine("CHARACTER " + std::string(1, c) + " NOT ALLOWED IN FILENAME " + name);
      return false;
    }
  }
  if (hasDot && length - dot - 1 > 3) {
    console.WriteLine("EXTENSION MUST NOT EXCEED THREE CHARACTERS");
    return false;
  }
  std::size_t baseLength = (hasDot ? dot : length) - finalStart;
  if (baseLength > 8) {
    console.WriteLine("FILENAME " + name + " TOO LONG");
    return false;
  }
  if (name == "." || name == ".." || LowerCase(name) == "clock$") {
    console.WriteLine("FILENAME " + name + " ILLEGAL");
    return false;
  }
  return true;
}

bool IsDeviceName(const TextLine& name) {
  for (const char* device : DeviceNames)
    if (EqualIgnoringCase(name, device)) return true;
  return false;
}

FileTest FileExists(const DosFileSystem& files, const TextLine& name, OpenAccess access) {
  FileTest test;
  TestedName tested = files.TestName(name, access);
  test.file = std::move(tested.file);
  test.exists = static_cast<bool>(tested.result);
  return test;
}

bool IsConsoleName(const TextLine& name) { return LowerCase(name) == "con"; }

TextLine ShortenedPath(std::string_view path) {
  if (path.size() <= kMaxTextLine) return TextLine(path);
  // The drive, then as many whole components from the end as fit.
  const std::string_view head = path.substr(0, 3);
  static constexpr std::string_view kElided = "...\\";
  std::size_t from = path.size();
  for (std::size_t at = path.rfind('\\', path.size() - 1);
       at != std::string_view::npos && at >= 2 &&
       head.size() + kElided.size() + (path.size() - at - 1) <= kMaxTextLine;
       at = at == 0 ? std::string_view::npos : path.rfind('\\', at - 1))
    from = at + 1;
  if (from == path.size()) {
    // Not even the last component fits: its final name, after a colon where
    // it holds one (as the name a device is known by is), cut at its end to
    // fit, for its name part comes first.
    const std::size_t last = path.find_last_of("\\:", path.size() - 2) + 1;
    return TextLine(head) + TextLine(kElided) +
           TextLine(path.substr(last, kMaxTextLine - head.size() - kElided.size()));
  }
  return TextLine(head) + TextLine(kElided) + TextLine(path.substr(from));
}

TextLine AcceptedFileName(const DosFileSystem& files, const TextLine& name, const HostFile& file) {
  if (IsDeviceName(name)) return name;
  // The path the file was found under, which leads back to it; a name
  // that found no path keeps its whole expansion.
  const std::string path = LowerCase(file.dosPath.empty() ? files.FullPath(name) : file.dosPath);
  // A device is there in every directory. Too long to keep whole, its path
  // keeps the device's own final name, which leads back to it from the
  // root, and none of the directories before it, which would be looked
  // for in the root.
  if (file.IsDevice() && path.size() > kMaxTextLine)
    return ShortenedPath(path.substr(0, 3) + "...\\" + path.substr(path.find_last_of("\\:") + 1));
  return ShortenedPath(path);
}

}  // namespace wordkit
