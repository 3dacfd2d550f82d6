// TextLine: the text of every prompt, answer, file name and line read from
// a file; single-byte characters, at most 255 of them.
#pragma once

#include <cstddef>
#include <string>

namespace wordkit {

using TextLine = std::string;

inline constexpr std::size_t kMaxTextLine = 255;

}  // namespace wordkit
