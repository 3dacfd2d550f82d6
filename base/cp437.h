// Code page 437: the screen's glyphs and the bytes of file names, to and
// from Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wordkit {

// The Unicode code point of each glyph; 0 shows as a blank and 255 as a
// no-break space.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The byte that shows `codePoint`, or -1 when code page 437 lacks it. Code
// points below 128 map to themselves.
int UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// The code point of the UTF-8 sequence at `at`, which moves past it; -1
// for a byte that starts no valid sequence (overlong forms and surrogates
// included), which is then passed alone.
long DecodeUtf8(std::string_view text, std::size_t& at);

// Code page 437 text as UTF-8. Bytes below 32 and 127 are taken as control
// codes, not glyphs, so ASCII text comes through unchanged.
std::string Cp437TextToUtf8(std::string_view text);

// UTF-8 text as code page 437; nothing when it is not valid UTF-8 or holds
// a character that the code page lacks.
std::optional<std::string> Utf8TextToCp437(std::string_view text);

}  // namespace wordkit
