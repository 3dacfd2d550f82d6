// TextLine: the text of every prompt, answer, file name and line read from
// a file; single-byte characters, at most 255 of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wordkit {

using TextLine = std::string;

inline constexpr std::size_t kMaxTextLine = 255;

// A text cut to what a TextLine holds.
inline TextLine ToTextLine(std::string_view text) { return TextLine(text.substr(0, kMaxTextLine)); }

}  // namespace wordkit
