// Turns the bytes that a terminal or a pipe sends into the programs' key
// codes: a byte (a control code, or a printable code page 437 character), or
// 0 followed by a scan code for an extended key.
//
// What is understood, from xterm, VTE, tmux, screen, rxvt, PuTTY and the
// Linux console:
//   ESC [ A..D, ESC O A..D     Up, Down, Right, Left (either cursor-key mode)
//   ESC [ a..d, ESC O a..d     rxvt's Shift- and Ctrl-arrows, taken as arrows
//   ESC [ H, ESC O H           Home; also ESC [ 1~ and ESC [ 7~
//   ESC [ F, ESC O F           End; also ESC [ 4~ and ESC [ 8~
//   ESC [ 2~, 3~, 5~, 6~       Ins, Del, PgUp, PgDn
//   ESC O P..S, ESC [ P..S     F1-F4; also ESC [ 11~..14~
//   ESC [ [ A..E               F1-F5 on the Linux console
//   ESC [ 15~ .. 24~           F5-F12 (15, 17, 18, 19, 20, 21, 23, 24)
//   ESC [ 200~, ESC [ 201~     bracketed-paste markers: dropped
// Parameters after the first (the modifiers of "ESC [ 1;5A" or
// "ESC [ 3;2~") are ignored, so a modified key acts as the plain one. rxvt's '^', '$'
// and '@' endings of "ESC [ n~" are taken like '~'.
//
// Every escape sequence follows the CSI grammar (parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E) and is consumed
// whole; one that means no key here becomes the one extended key
// scan::kRefused. A sequence that breaks off (a control code, or a byte of
// 0x80 or more, before its final byte) is refused at that point and the byte
// that broke it is decoded afresh. A sequence longer than kMaxSequence bytes
// is still consumed to its final byte, but only its first kMaxSequence
// bytes are kept.
//
// The programs have no Alt keys, and Esc has a meaning of its own: ESC
// followed by anything but '[' or 'O' is the Esc key, and the byte after it
// is decoded afresh, so that keys typed in a burst (pasted, or bunched up by
// a lagging link) are the keys typed: "ESC /" is Esc, then '/'. ESC ESC is
// two Esc keys, with one exception at a terminal: rxvt sends Alt and an
// arrow as ESC and the arrow's sequence, so where ESC ESC and a whole
// sequence after them come in one read ("ESC ESC [ A"), they are that one
// key, its Alt ignored as other modifiers are. Where the read ends before
// that sequence is whole, the first ESC is the Esc key and the second
// begins a sequence like any ESC, which may go on in the next read. From a
// pipe, where reads end wherever the writer's buffers happen to, ESC ESC is
// always two Esc keys, so that a script can press Esc right before a key.
//
// A lone Esc is told from the start of a sequence only by silence: while an
// escape sequence is open, EscapePending() is true, and the reader calls
// Timeout() once the line has been quiet for a moment. Then a lone ESC is the
// Esc key, and an open sequence ("ESC [", which Alt-[ sends, or "ESC [ 1;")
// is one refused key.
//
// Bytes of 0x80 or more are UTF-8, never Meta: a character becomes its code
// page 437 byte, or a refused key where the code page lacks it (the house
// U+2302, the code page's glyph of 127, is the character 127, while the
// byte 127 is Backspace); each invalid
// part of the input becomes one refused key. An unfinished character is kept
// across silence (its lead byte tells how many bytes follow, so there is
// nothing to guess) and is refused only when a byte that cannot continue it
// arrives, or at the end of the input.
//
// Control codes: NUL (which Ctrl-Space sends) is a refused key, so that a 0
// always has its scan code behind it; Backspace, sent as 127 or 8, is 8. In
// pipe mode LF and CR LF are both Enter (13): an LF right after a CR is
// dropped, also when they arrive in different reads. In terminal mode LF is
// Ctrl-J, code 10.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wordkit {

class KeyDecoder {
 public:
  enum class Mode { kTerminal, kPipe };

  // The most bytes of one escape sequence that are kept.
  static constexpr std::size_t kMaxSequence = 64;

  explicit KeyDecoder(Mode mode) : mode_(mode) {}

  // Decodes `bytes`, appending the key codes to `keys`. Bytes that do not
  // yet make a whole key are held until the next call. At a terminal each
  // call is one read: keys that arrive together are fed together.
  void Feed(std::string_view bytes, std::deque<int>& keys);

  // True while bytes are held back: an open escape sequence or an
  // unfinished UTF-8 character.
  bool Pending() const { return state_ != State::kGround; }
  // True while an escape sequence is open, which only silence can close.
  bool EscapePending() const;
  // The number of bytes held back; never more than kMaxSequence + 3.
  std::size_t PendingLength() const;

  // The line has been silent: closes an open escape sequence as described
  // above. An unfinished UTF-8 character is kept.
  void Timeout(std::deque<int>& keys);
  // The input has ended: closes whatever is held back.
  void Finish(std::deque<int>& keys);
  // The keys typed so far are being discarded: whatever the bytes held back
  // turn into, once the rest of them arrives, is dropped too, so the tail of
  // a discarded escape sequence never shows up as characters.
  void DiscardPending();

 private:
  // kEscEsc: ESC ESC, the first ESC held until it shows whether the rest
  // of the read makes it the Alt of a whole sequence.
  enum class State { kGround, kEsc, kEscEsc, kCsi, kSs3, kLinuxFunction, kUtf8 };

  // Takes one byte; false when it was not consumed and must be decoded
  // again in the state that was left.
  bool Step(std::uint8_t byte, std::deque<int>& keys);
  // One step for each state, with Step's result.
  void Ground(std::uint8_t byte, std::deque<int>& keys);
  bool AfterEsc(std::uint8_t byte, std::deque<int>& keys);
  bool AfterEscEsc(std::uint8_t byte, std::deque<int>& keys);
  // The read is over: an ESC ESC whose sequence is not whole yet is Esc,
  // then a sequence that the second ESC began.
  void EndOfRead(std::deque<int>& keys);
  // The first ESC of ESC ESC turned out to be the Esc key.
  void EscBeforeSequence(std::deque<int>& keys);
  bool InCsi(std::uint8_t byte, std::deque<int>& keys);
  bool InSs3(std::uint8_t byte, std::deque<int>& keys);
  bool InLinuxFunction(std::uint8_t byte, std::deque<int>& keys);
  bool InUtf8(std::uint8_t byte, std::deque<int>& keys);
  // The final byte of a CSI or SS3 sequence, or the byte that breaks it off.
  bool EndOfSequence(std::uint8_t byte, std::deque<int>& keys);
  void StartUtf8(std::uint8_t lead, std::deque<int>& keys);
  void Collect(std::uint8_t byte);
  // Ends the unit of input that was held back with the codes it stands for
  // (0 codes for none, a scan code as 0 and the code).
  void EndUnit(std::deque<int>& keys, std::initializer_list<int> codes);
  void EndExtended(std::deque<int>& keys, int scanCode);
  // Ends a whole escape sequence: a scan code, or -1 for one that stands
  // for no key.
  void EndSequence(std::deque<int>& keys, int scanCode);

  Mode mode_;
  State state_ = State::kGround;
  // The bytes of the open sequence after "ESC [" or "ESC O", up to
  // kMaxSequence of them; sequenceLength_ counts them all.
  std::string sequence_;
  std::size_t sequenceLength_ = 0;
  // The unfinished UTF-8 character: its code point so far, the bytes still
  // to come, the bytes taken, and the range the next byte must lie in.
  char32_t codePoint_ = 0;
  int utf8Missing_ = 0;
  int utf8Taken_ = 0;
  std::uint8_t utf8Low_ = 0x80;
  std::uint8_t utf8High_ = 0xBF;
  // The open sequence came after ESC ESC in the same read, and that first
  // ESC is still held: a whole sequence takes it in, any other end makes
  // it the Esc key.
  bool altPrefix_ = false;
  // The ESC that opened kEsc came in the read being decoded.
  bool escThisRead_ = false;
  // The last byte was a CR (for CR LF in pipe mode).
  bool lastWasCr_ = false;
  // Drop what the held-back bytes turn into.
  bool discard_ = false;
};

}  // namespace wordkit
