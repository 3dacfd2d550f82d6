// What the terminal description of TERM promises, read from its compiled
// terminfo entry, without a terminfo library: the entry is a small file
// of a fixed layout (a header of six 16-bit numbers, the names, then one
// byte for each boolean capability, in a fixed order).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wordkit {

// The boolean capability `bce` (background colour erase) of a compiled
// entry; nullopt when `entry` is not one.
std::optional<bool> TerminfoBackgroundErase(std::string_view entry);

// The compiled entry of terminal `name`, from the places a terminfo
// library looks ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then /etc/terminfo,
// /lib/terminfo, /usr/share/terminfo), in a directory named by the first
// letter of the name or by its code in hexadecimal; nullopt when none is
// found.
std::optional<std::string> ReadTerminfoEntry(std::string_view name);

// Whether the terminal `term` erases with the background colour: its
// entry says so. A terminal without an entry is not taken to.
bool ErasesInBackgroundColour(const char* term);

}  // namespace wordkit
