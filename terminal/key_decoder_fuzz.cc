// Feeds arbitrary bytes to the key decoder in random pieces, in both modes,
// with silences in between, and checks what comes out: every code is a byte
// of 1 to 255 or a 0 with a scan code of 1 to 255 behind it, the bytes held
// back stay bounded, and, without silences, where the reads split the input
// changes nothing (but for ESC ESC at a terminal, which comes before rxvt's
// Alt keys only within one read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "terminal/key_decoder.h"

namespace {

using wordkit::KeyDecoder;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCodes(const std::deque<int>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      Check(i + 1 < keys.size());
      ++i;
      Check(keys[i] >= 1 && keys[i] <= 255);
    } else {
      Check(keys[i] >= 1 && keys[i] <= 255);
    }
  }
}

void CheckBounded(const KeyDecoder& decoder) {
  Check(decoder.PendingLength() <= KeyDecoder::kMaxSequence + 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the mode and seed the split points.
  KeyDecoder::Mode mode = (data[0] & 1) ? KeyDecoder::Mode::kPipe : KeyDecoder::Mode::kTerminal;
  std::uint32_t seed = data[1] | (data[0] << 8);
  std::string_view raw(reinterpret_cast<const char*>(data + 2), size - 2);
  // Half of the inputs are taken as they are; in the other half each byte
  // from 0xF0 up stands for a piece of a key's sequence, so that the fuzzer
  // reaches the numbered keys and their endings without guessing them.
  std::string expanded;
  if (data[0] & 2) {
    static constexpr std::string_view kPieces[16] = {
        "\x1b[", "\x1bO", "\x1b[[", "~",  ";",         "1;5",      "200~", "201~",
        "3$",    "\x1b",  "\r\n",   "15", "\x1b\x1b[", "\xe2\x95", "\xc3", "24"};
    for (char c : raw) {
      auto byte = static_cast<std::uint8_t>(c);
      if (byte >= 0xF0)
        expanded += kPieces[byte - 0xF0];
      else
        expanded += c;
    }
    raw = expanded;
  }
  std::string_view input = raw;

  // All at once.
  KeyDecoder whole(mode);
  std::deque<int> wholeKeys;
  whole.Feed(input, wholeKeys);
  CheckBounded(whole);
  whole.Finish(wholeKeys);
  Check(!whole.Pending());
  CheckCodes(wholeKeys);

  // In random pieces, without silences: the same keys, wherever ESC ESC
  // cannot be read as the Alt of a sequence.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  KeyDecoder pieces(mode);
  std::deque<int> pieceKeys;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t length = 1 + next() % 16;
    pieces.Feed(input.substr(at, length), pieceKeys);
    CheckBounded(pieces);
    at += length;
  }
  pieces.Finish(pieceKeys);
  if (mode == KeyDecoder::Mode::kPipe || input.find("\x1b\x1b") == std::string_view::npos)
    Check(pieceKeys == wholeKeys);

  // In random pieces with silences and discards between them: still only
  // valid codes, and nothing left open after a silence but a character.
  KeyDecoder silences(mode);
  std::deque<int> keys;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t length = 1 + next() % 16;
    silences.Feed(input.substr(at, length), keys);
    CheckBounded(silences);
    at += length;
    unsigned what = next() % 8;
    if (what == 0) {
      silences.Timeout(keys);
      Check(!silences.EscapePending());
    } else if (what == 1) {
      CheckCodes(keys);
      keys.clear();
      silences.DiscardPending();
    }
  }
  silences.Finish(keys);
  Check(!silences.Pending());
  CheckCodes(keys);
  return 0;
}
