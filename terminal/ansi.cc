/*
 * Turns DOS text attributes and cursor shapes into escape sequences, held in strings that the
 * caller sends. No state is kept, so the caller must remember the attribute last in force and pass
 * it as `from`. AppendSgr weighs a full reset against a list of changes, while cursor style and
 * visibility are worked out separately.
 */
#include "terminal/ansi.h"

namespace wordkit {
namespace {

int Foreground(int attr) { return attr & 0x0F; }
int Background(int attr) { return (attr >> 4) & 0x07; }
bool Blinks(int attr) { return (attr & 0x80) != 0; }
bool Bright(int attr) { return (attr & 0x08) != 0; }

void AddParameter(std::string& params, int value) {
  if (!params.empty()) params.push_back(';');
  params += std::to_string(value);
}

int ForegroundCode(int attr) {
  // The mask drops the bright bit, which selects the 90 range instead: 0x0E gives DOS 6, ANSI 3,
  // code 93.
  int colour = AnsiColour(Foreground(attr) & 7);
  return Bright(attr) ? 90 + colour : 30 + colour;
}

int BackgroundCode(int attr) { return 40 + AnsiColour(Background(attr)); }

// Every part of `to`, after a reset.
std::string FullParameters(std::uint8_t to) {
  std::string params = "0";
  AddParameter(params, ForegroundCode(to));
  AddParameter(params, BackgroundCode(to));
  if (Blinks(to)) AddParameter(params, 5);
  return params;
}

// Only the parts that differ. Some terminals (the Linux console among them)
// show the bright colours as bold plus the normal colour, so leaving a
// bright colour for a normal one also ends the bold.
std::string ChangedParameters(int from, std::uint8_t to) {
  std::string params;
  if (Foreground(from) != Foreground(to)) {
    if (Bright(from) && !Bright(to)) AddParameter(params, 22);
    AddParameter(params, ForegroundCode(to));
  }
  if (Background(from) != Background(to)) AddParameter(params, BackgroundCode(to));
  if (Blinks(from) != Blinks(to)) AddParameter(params, Blinks(to) ? 5 : 25);
  return params;
}

}  // namespace

int AnsiColour(int dosColour) {
  return (dosColour & 2) | ((dosColour & 1) << 2) | ((dosColour & 4) >> 2);
}

void AppendSgr(std::string& out, int from, std::uint8_t to) {
  if (from == to) return;
  std::string params = FullParameters(to);
  if (from >= 0) {
    std::string changed = ChangedParameters(from, to);
    // A tie keeps the reset form. From 0x8E to 0x07 the changes are "22;37;25", longer than
    // "0;37;40", so the reset wins.
    if (changed.size() < params.size()) params = std::move(changed);
  }
  out += "\x1b[";
  out += params;
  out += 'm';
}

CursorStyle StyleOfCursor(CursorShape shape) {
  // The mask keeps the hide bit 0x20 out of the height: start 0x23, end 7 gives 4, a block. A
  // start below the end line gives a negative height, an underline.
  int height = static_cast<int>(shape.end) - static_cast<int>(shape.start & 0x1F);
  return height >= 3 ? CursorStyle::kBlock : CursorStyle::kUnderline;
}

bool CursorHidden(CursorShape shape) { return (shape.start & 0x20) != 0; }

std::string CursorStyleSequence(CursorStyle style, bool linuxConsole) {
  switch (style) {
    case CursorStyle::kBlock:
      return linuxConsole ? "\x1b[?8c" : "\x1b[1 q";
    case CursorStyle::kUnderline:
      return linuxConsole ? "\x1b[?2c" : "\x1b[3 q";
    case CursorStyle::kDefault:
      break;
  }
  // kDefault, and a value outside the enum, end here.
  return linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
}

std::string CursorVisibilitySequence(bool visible) { return visible ? "\x1b[?25h" : "\x1b[?25l"; }

}  // namespace wordkit
