/*
 * Rebuilds host paths from held directories by climbing to the top and joining the entry names,
 * and checks names by binding them afresh.
 */
#include "tests/drive_support.h"

#include <utility>
#include <vector>

namespace wordkit {

std::string HostPathOf(const DirectoryHandle& directory) {
  std::vector<std::string> names;
  HeldDirectory held;  // the last parent reached, while its own is looked for
  for (const DirectoryHandle* at = &directory;;) {
    FileResult<ParentEntry> up = ParentOf(*at);
    if (!up) return {};
    if (up->top) break;
    names.push_back(std::move(up->name));
    // This drops the handle that `at` may point to, so `at` must be set anew before the next
    // lookup.
    held = std::move(up->parent);
    at = held.get();
  }
  std::string path;
  // Names were gathered innermost first: {"b", "a"} becomes "/a/b".
  for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
  return path.empty() ? "/" : path;
}

std::string HostPath(const HostFile& file) {
  if (!file.directory) return {};
  std::string path = HostPathOf(*file.directory);
  // "." stands for the held directory itself; an empty path passes the failed walk on.
  if (file.name == "." || path.empty()) return path;
  return path == "/" ? "/" + file.name : path + "/" + file.name;
}

bool LeadsTo(const DosFileSystem& files, std::string_view name, const HostFile& file) {
  const FileResult<HostFile> other = files.Bind(name);
  if (!other) return false;
  if (file.IsDevice() || other->IsDevice()) return other->device == file.device;
  return SameEntry(*other, file);
}

}  // namespace wordkit
