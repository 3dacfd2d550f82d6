// Screen attributes and cursor shapes as terminal control sequences.
//
// Sequences produced here:
//   CSI p ; ... m    SGR: 0 reset, 22 normal intensity, 30-37 and 90-97
//                    text colour, 40-47 background, 5 blink on, 25 off
//   CSI n SP q       DECSCUSR: 0 the terminal's default, 1 block, 3 underline
//   ESC [ ? n c      the same on the Linux console: 0 default, 8 block,
//                    2 underline (it prints a stray "q" for DECSCUSR)
//   CSI ? 25 l / h   hide / show the cursor
#pragma once

#include <cstdint>
#include <string>

#include "terminal/screen.h"

namespace wordkit {

// The ANSI number (0-7) of a DOS colour (0-7): the DOS order is black, blue,
// green, cyan, red, magenta, brown, light grey, so bits 0 and 2 swap.
int AnsiColour(int dosColour);

// Appends the SGR sequence that takes the terminal from attribute `from` to
// attribute `to`, naming only what changes; nothing when they are equal.
// `from` below 0 means the terminal's attribute is unknown: the sequence
// then starts with a reset.
void AppendSgr(std::string& out, int from, std::uint8_t to);

enum class CursorStyle { kDefault, kBlock, kUnderline };

// A tall cursor (three scan lines or more) is the block of insert mode, a
// short one the underline of overwrite mode.
CursorStyle StyleOfCursor(CursorShape shape);
bool CursorHidden(CursorShape shape);

// The sequence that selects a cursor style; `linuxConsole` for TERM=linux.
std::string CursorStyleSequence(CursorStyle style, bool linuxConsole);
std::string CursorVisibilitySequence(bool visible);

}  // namespace wordkit
