// The extensions that no dictionary name may hold, anywhere in the name:
// backups, and files that are no dictionaries at all. Both the editor's
// dictionary and the merged dictionary are refused for them.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/text_line.h"

namespace wordkit {

// In the order they are looked for.
inline constexpr std::array<std::string_view, 5> ReservedExtensions = {".bck", ".bak", ".bat",
                                                                       ".com", ".exe"};

// When the lower-cased name holds one of ReservedExtensions, the rest of
// the name from the first occurrence of the last of them in list order to
// its end; nothing otherwise.
std::optional<TextLine> FindReservedExtension(const TextLine& name);

}  // namespace wordkit
