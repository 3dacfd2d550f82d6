#include "console/split_mask.h"

#include "drive/dos_files.h"

namespace wordkit {

MaskParts SplitMask(const DosFileSystem& files, const TextLine& mask) {
  TextLine full = files.FullPath(mask);
  std::size_t separator = full.find_last_of("\\:");
  std::size_t split = separator == TextLine::npos ? 0 : separator + 1;
  // The directory part is kept whole, however deep the directory is: a cut
  // one would name another directory.
  TextLine directoryPart = full.substr(0, split);
  TextLine rest = full.substr(split);
  std::size_t dot = rest.find('.');
  TextLine name = rest.substr(0, dot).substr(0, 8);
  TextLine extension = dot == TextLine::npos ? TextLine() : rest.substr(dot, 4);
  if (directoryPart.empty() || directoryPart.back() != '\\') directoryPart += '\\';
  TextLine namePart = name + extension;
  if (namePart.empty()) namePart = "*.*";
  return {directoryPart, namePart};
}

}  // namespace wordkit
