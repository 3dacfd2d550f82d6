// A text line read by value, for the tests and the fuzz targets to compare.
#pragma once

#include <cstddef>
#include <string>

#include "dictionary/text_file.h"
#include "drive/file_result.h"

namespace wordkit {

// The next line of `reader` (TextReader::ReadLine) in a string of its own.
inline FileResult<std::string> ReadLineCopy(TextReader& reader, std::size_t maxChars) {
  std::string line;
  if (FileResult<> read = reader.ReadLine(maxChars, line); !read) return read.Error();
  return line;
}

}  // namespace wordkit
