#include "terminal/key_decoder.h"

#include "base/cp437.h"
#include "terminal/keyboard.h"

namespace wordkit {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr char32_t kHouse = 0x2302;

bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// The keys that end in a letter, with or without parameters.
int LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
    case 'a':
      return scan::kUp;
    case 'B':
    case 'b':
      return scan::kDown;
    case 'C':
    case 'c':
      return scan::kRight;
    case 'D':
    case 'd':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return scan::kF1 + (final - 'P');
    default:
      return scan::kRefused;
  }
}

// The keys of "ESC [ n~" by their number n; -1 for the paste markers, which
// stand for no key.
int NumberedKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return scan::kF1 + (number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return scan::kF1 + 5 + (number - 17);
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    case 200:
    case 201:
      return -1;
    default:
      return scan::kRefused;
  }
}

// Keys carry only digits and the separators ';' and ':' as parameters;
// private markers ('<' to '?') and intermediate bytes belong to replies and
// controls, never to a key.
bool PlainParameters(std::string_view parameters) {
  for (char c : parameters)
    if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return false;
  return true;
}

// The scan code of a whole sequence after "ESC [" or "ESC O"; -1 for none.
int SequenceKey(std::string_view parameters, bool overlong, bool ss3, std::uint8_t final) {
  if (overlong || !PlainParameters(parameters)) return scan::kRefused;
  if (ss3 || (final != '~' && final != '^' && final != '$' && final != '@'))
    return LetterKey(final);
  // Only the first parameter names the key; the rest are modifiers.
  int number = 0;
  std::size_t i = 0;
  for (; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9'; ++i)
    if (number < 1000) number = number * 10 + (parameters[i] - '0');
  if (i == 0) return scan::kRefused;
  return NumberedKey(number);
}

}  // namespace

bool KeyDecoder::EscapePending() const {
  return state_ != State::kGround && state_ != State::kUtf8;
}

std::size_t KeyDecoder::PendingLength() const {
  switch (state_) {
    case State::kGround:
      return 0;
    case State::kEsc:
      return 1;
    case State::kEscEsc:
      return 2;
    case State::kCsi:
    case State::kSs3:
      return (altPrefix_ ? 3 : 2) + sequence_.size();
    case State::kLinuxFunction:
      return altPrefix_ ? 4 : 3;
    case State::kUtf8:
      return static_cast<std::size_t>(utf8Taken_);
  }
  return 0;
}

void KeyDecoder::Feed(std::string_view bytes, std::deque<int>& keys) {
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    while (!Step(byte, keys)) {
    }
    // A CR is never part of a sequence: it either is Enter or breaks the
    // sequence off and is then decoded as Enter.
    lastWasCr_ = byte == '\r';
  }
  if (mode_ == Mode::kTerminal) EndOfRead(keys);
}

void KeyDecoder::EndOfRead(std::deque<int>& keys) {
  escThisRead_ = false;
  if (state_ == State::kEscEsc) {
    EscBeforeSequence(keys);
    state_ = State::kEsc;
  } else if (altPrefix_) {
    EscBeforeSequence(keys);
  }
}

void KeyDecoder::EscBeforeSequence(std::deque<int>& keys) {
  altPrefix_ = false;
  if (!discard_) keys.push_back(kEsc);
}

void KeyDecoder::Timeout(std::deque<int>& keys) {
  switch (state_) {
    case State::kEsc:
      EndUnit(keys, {kEsc});
      break;
    case State::kEscEsc:
      EndUnit(keys, {kEsc, kEsc});
      break;
    case State::kCsi:
    case State::kSs3:
    case State::kLinuxFunction:
      EndExtended(keys, scan::kRefused);
      break;
    case State::kGround:
    case State::kUtf8:
      break;
  }
}

void KeyDecoder::Finish(std::deque<int>& keys) {
  Timeout(keys);
  if (state_ == State::kUtf8) EndExtended(keys, scan::kRefused);
}

void KeyDecoder::DiscardPending() {
  if (Pending()) discard_ = true;
}

bool KeyDecoder::Step(std::uint8_t byte, std::deque<int>& keys) {
  switch (state_) {
    case State::kGround:
      Ground(byte, keys);
      return true;
    case State::kEsc:
      return AfterEsc(byte, keys);
    case State::kEscEsc:
      return AfterEscEsc(byte, keys);
    case State::kCsi:
      return InCsi(byte, keys);
    case State::kSs3:
      return InSs3(byte, keys);
    case State::kLinuxFunction:
      return InLinuxFunction(byte, keys);
    case State::kUtf8:
      return InUtf8(byte, keys);
  }
  return true;
}

bool KeyDecoder::AfterEsc(std::uint8_t byte, std::deque<int>& keys) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    sequence_.clear();
    sequenceLength_ = 0;
    return true;
  }
  // Perhaps rxvt's Alt and a key: only a terminal has one, and only the
  // rest of this read can tell.
  if (byte == kEsc && mode_ == Mode::kTerminal && escThisRead_) {
    state_ = State::kEscEsc;
    return true;
  }
  // The Esc key; the byte after it starts afresh, a second ESC too.
  EndUnit(keys, {kEsc});
  return false;
}

bool KeyDecoder::AfterEscEsc(std::uint8_t byte, std::deque<int>& keys) {
  if (byte == '[' || byte == 'O') {
    altPrefix_ = true;
    state_ = State::kEsc;
    return AfterEsc(byte, keys);
  }
  // Esc, then the second ESC and this byte afresh.
  EscBeforeSequence(keys);
  state_ = State::kEsc;
  return false;
}

bool KeyDecoder::InCsi(std::uint8_t byte, std::deque<int>& keys) {
  // The Linux console's "ESC [ [ A" to "ESC [ [ E" are F1-F5.
  if (sequenceLength_ == 0 && byte == '[') {
    state_ = State::kLinuxFunction;
    return true;
  }
  // rxvt ends its Shift-modified "ESC [ n~" keys with '$', which the
  // grammar makes an intermediate byte; no key sends '$' as one, so after
  // a plain number it ends the sequence.
  if (byte == '$' && sequenceLength_ > 0 && sequenceLength_ <= kMaxSequence &&
      sequence_.find_first_not_of("0123456789") == std::string::npos) {
    EndSequence(keys, SequenceKey(sequence_, false, false, byte));
    return true;
  }
  // Parameter and intermediate bytes.
  if (byte >= 0x20 && byte <= 0x3F) {
    Collect(byte);
    return true;
  }
  return EndOfSequence(byte, keys);
}

bool KeyDecoder::InSs3(std::uint8_t byte, std::deque<int>& keys) {
  // Some terminals put a modifier parameter between "ESC O" and the final
  // byte.
  if (byte >= 0x30 && byte <= 0x3F) {
    Collect(byte);
    return true;
  }
  return EndOfSequence(byte, keys);
}

bool KeyDecoder::EndOfSequence(std::uint8_t byte, std::deque<int>& keys) {
  if (IsFinal(byte)) {
    EndSequence(
        keys, SequenceKey(sequence_, sequenceLength_ > kMaxSequence, state_ == State::kSs3, byte));
    return true;
  }
  // Anything else breaks the sequence off, and starts afresh.
  EndExtended(keys, scan::kRefused);
  return false;
}

bool KeyDecoder::InLinuxFunction(std::uint8_t byte, std::deque<int>& keys) {
  if (IsFinal(byte)) {
    EndSequence(keys, byte >= 'A' && byte <= 'E' ? scan::kF1 + (byte - 'A') : scan::kRefused);
    return true;
  }
  EndExtended(keys, scan::kRefused);
  return false;
}

bool KeyDecoder::InUtf8(std::uint8_t byte, std::deque<int>& keys) {
  if (byte < utf8Low_ || byte > utf8High_) {
    EndExtended(keys, scan::kRefused);
    return false;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  ++utf8Taken_;
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (--utf8Missing_ == 0) {
    // The house, the glyph of 127, is a character when typed as one: the
    // byte 127 is Backspace.
    const int code = codePoint_ == kHouse ? 127 : UnicodeToCp437(codePoint_);
    if (code < 0)
      EndExtended(keys, scan::kRefused);
    else
      EndUnit(keys, {code});
  }
  return true;
}

void KeyDecoder::Ground(std::uint8_t byte, std::deque<int>& keys) {
  if (byte == kEsc) {
    state_ = State::kEsc;
    escThisRead_ = true;
  } else if (byte == 0) {
    keys.insert(keys.end(), {0, scan::kRefused});
  } else if (byte == 127 || byte == 8) {
    keys.push_back(8);
  } else if (byte == '\n' && mode_ == Mode::kPipe) {
    if (!lastWasCr_) keys.push_back('\r');
  } else if (byte < 0x80) {
    keys.push_back(byte);
  } else {
    StartUtf8(byte, keys);
  }
}

void KeyDecoder::StartUtf8(std::uint8_t lead, std::deque<int>& keys) {
  // The ranges exclude overlong forms, surrogates and code points above
  // U+10FFFF, so each of those is refused as soon as it shows.
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8Missing_ = 1;
    codePoint_ = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8Missing_ = 2;
    codePoint_ = lead & 0x0F;
    if (lead == 0xE0) utf8Low_ = 0xA0;
    if (lead == 0xED) utf8High_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8Missing_ = 3;
    codePoint_ = lead & 0x07;
    if (lead == 0xF0) utf8Low_ = 0x90;
    if (lead == 0xF4) utf8High_ = 0x8F;
  } else {
    // A stray continuation byte, or a byte that never starts a character.
    keys.insert(keys.end(), {0, scan::kRefused});
    return;
  }
  utf8Taken_ = 1;
  state_ = State::kUtf8;
}

void KeyDecoder::Collect(std::uint8_t byte) {
  ++sequenceLength_;
  if (sequence_.size() < kMaxSequence) sequence_.push_back(static_cast<char>(byte));
}

void KeyDecoder::EndUnit(std::deque<int>& keys, std::initializer_list<int> codes) {
  // A sequence after ESC ESC that ends otherwise than whole: the first ESC
  // was the Esc key.
  if (altPrefix_) EscBeforeSequence(keys);
  state_ = State::kGround;
  sequence_.clear();
  sequenceLength_ = 0;
  utf8Taken_ = 0;
  utf8Missing_ = 0;
  if (discard_) {
    discard_ = false;
    return;
  }
  keys.insert(keys.end(), codes);
}

void KeyDecoder::EndExtended(std::deque<int>& keys, int scanCode) { EndUnit(keys, {0, scanCode}); }

void KeyDecoder::EndSequence(std::deque<int>& keys, int scanCode) {
  // Whole: an ESC held in front of it is its Alt, which no key here has.
  altPrefix_ = false;
  if (scanCode < 0)
    EndUnit(keys, {});
  else
    EndExtended(keys, scanCode);
}

}  // namespace wordkit
