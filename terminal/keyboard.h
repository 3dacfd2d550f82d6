// The keyboard as the programs see it: key codes of one byte, or 0 followed
// by a scan code for an extended key.
#pragma once

namespace wordkit {

// Scan codes of the extended keys.
namespace scan {
inline constexpr int kF1 = 59;  // F1-F10 are 59-68
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
// An input that maps to no key (an unknown escape sequence, a character
// that code page 437 lacks): an extended key that the line editor refuses.
inline constexpr int kRefused = 255;
}  // namespace scan

inline constexpr int kEndOfInput = -1;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key code is waiting; never blocks.
  virtual bool KeyPressed() = 0;
  // Waits for the next key code; kEndOfInput once the input has ended.
  virtual int ReadKey() = 0;
  // Discards every key code that is waiting.
  virtual void Flush() = 0;
};

}  // namespace wordkit
