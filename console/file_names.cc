#include "console/file_names.h"

#include <string>

#include "console/edreabln.h"
#include "platform/dos_files.h"

namespace wordkit {

void CheckFileName(Console& console, const TextLine& name, bool& ok) {
  ok = false;
  // Positions as offsets: the separator ends the directory part, the last
  // dot after it starts the extension.
  std::size_t length = name.size();
  std::size_t separator = name.find_last_of("\\:");
  std::size_t finalStart = separator == TextLine::npos ? 0 : separator + 1;
  std::size_t dot = name.rfind('.');
  bool hasDot = dot != TextLine::npos && dot >= finalStart;

  if (finalStart == length) {
    console.WriteLine("NO FILENAME");
    return;
  }
  for (char c : name) {
    if (!IsAllowedFileNameChar(static_cast<unsigned char>(c))) {
      console.WriteLine("CHARACTER " + std::string(1, c) + " NOT ALLOWED IN FILENAME " + name);
      return;
    }
  }
  if (hasDot && length - dot - 1 > 3) {
    console.WriteLine("EXTENSION MUST NOT EXCEED THREE CHARACTERS");
    return;
  }
  std::size_t baseLength = (hasDot ? dot : length) - finalStart;
  if (baseLength > 8) {
    console.WriteLine("FILENAME " + name + " TOO LONG");
    return;
  }
  if (name == "." || name == ".." || LowerCase(name) == "clock$") {
    console.WriteLine("FILENAME " + name + " ILLEGAL");
    return;
  }
  ok = true;
}

bool IsDeviceName(const TextLine& name) {
  for (const char* device : DeviceNames)
    if (EqualIgnoringCase(name, device)) return true;
  return false;
}

bool FileExists(const DosFileSystem& files, const TextLine& name, HostFile& file) {
  FileError error;
  return files.TestOpen(name, OpenAccess::kReadOnly, file, error);
}

bool IsConsoleName(const TextLine& name) { return LowerCase(name) == "con"; }

bool IsRefusedDevice(const DosFileSystem& files, const TextLine& name) {
  if (IsDeviceName(name) && LowerCase(name) != "nul") return true;
  const DeviceKind kind = files.Device(name);
  return kind == DeviceKind::kConsole || kind == DeviceKind::kOther;
}

TextLine ShortenedPath(std::string_view path) {
  if (path.size() <= MaxTextLine) return TextLine(path);
  // The drive, then as many whole components from the end as fit.
  const std::string_view head = path.substr(0, 3);
  static constexpr std::string_view kElided = "...\\";
  std::size_t from = path.size();
  for (std::size_t at = path.rfind('\\', path.size() - 1);
       at != std::string_view::npos && at >= 2 &&
       head.size() + kElided.size() + (path.size() - at - 1) <= MaxTextLine;
       at = at == 0 ? std::string_view::npos : path.rfind('\\', at - 1))
    from = at + 1;
  if (from == path.size()) return ToTextLine(path.substr(path.size() - MaxTextLine));
  return TextLine(head) + TextLine(kElided) + TextLine(path.substr(from));
}

TextLine AcceptedFileName(const DosFileSystem& files, const TextLine& name, const HostFile& file) {
  if (IsDeviceName(name)) return name;
  // The path the file was found under, which leads back to it; a name
  // that found no path keeps its whole expansion.
  return ShortenedPath(LowerCase(file.dosPath.empty() ? files.FullPath(name) : file.dosPath));
}

bool IsSameFileName(const TextLine& first, const HostFile& firstFile, const TextLine& second,
                    const HostFile& secondFile) {
  return LowerCase(first) == LowerCase(second) || DosFileSystem::SameFile(firstFile, secondFile);
}

TextLine AskUsableFileName(Console& console, const DosFileSystem& files, const TextLine& prompt,
                           TextLine& remembered, bool refuseDevices, TextLine& offered) {
  for (;;) {
    offered = remembered;
    const TextLine answer = AskAgainOnAbort(console, prompt + "? ", offered);
    if (!answer.empty()) remembered = answer;
    bool ok = false;
    CheckFileName(console, answer, ok);
    if (ok && refuseDevices && IsRefusedDevice(files, answer)) {
      console.WriteLine("DEVICE " + answer + " IS NOT ACCEPTABLE HERE");
      ok = false;
    }
    if (ok) return answer;
    console.Beep();
  }
}

}  // namespace wordkit
