// The screen as plain text, for a standard output that is not a terminal
// (a pipe, a file, TERM=dumb): no control sequences, each row written once,
// when the cursor leaves it (line end, wrap, scroll, a move to another
// row) or when the program ends, without trailing blanks, as UTF-8. A row
// left again without having changed is not written again, nor an empty row
// that the cursor only moved away from; clearing writes nothing; the bell
// is byte 7. At the end the cursor's row is written with a line end, so
// the transcript ends with one.
//
// A prompt must be readable while the program waits for its answer: at
// each wait for a key (Sync) everything written so far goes out, and so
// does the cursor's row up to the cursor, without trailing blanks or a
// line end, the first time the program waits there with text before the
// cursor. Later waits on the row send nothing more: what is typed behind
// the prompt may still be edited. When the row is left, only the rest of
// it follows, so each row reads once, as it was finally left. The line
// editor never moves in front of its prompt, so that first part stays the
// start of its row; a row changed within that part after it went out
// (only a program that writes over a row it waited on does that) ends
// that part with a line end of its own, and the row as finally left
// follows whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/screen.h"

namespace wordkit {

class TranscriptOutput : public ScreenObserver {
 public:
  using Sink = std::function<void(std::string_view)>;

  TranscriptOutput(const Screen& screen, Sink sink);

  void ModeSet() override;
  void WindowCleared() override;
  void RowLeft(int row) override;
  void Scrolled() override;
  void Bell() override;
  void Sync() override;
  // Once only.
  void Finish() override;

  // The part of `row` that went out at a wait, before the row was left;
  // empty when none has.
  const std::string& SentEarly(int row) const { return State(row).early; }

  // Output is handed to the sink at the latest when this many bytes wait.
  static constexpr std::size_t kFlushSize = 1 << 16;

 private:
  struct RowState {
    bool written = false;
    std::string text;
    std::string early;
  };
  RowState& State(int row) { return states_[stateAt_[row]]; }
  const RowState& State(int row) const { return states_[stateAt_[row]]; }
  void Forget(int top, int bottom);
  // Ends the part of `row` sent early, if any, with what the row holds
  // now; false when that part is no longer the start of `text`, and has
  // been ended with a line end of its own.
  bool CompleteEarly(RowState& state, const std::string& text);
  void Deliver();

  const Screen& screen_;
  Sink sink_;
  std::string out_;
  // The state of row r is states_[stateAt_[r]], so that a scroll moves
  // the order of the states and not the states.
  std::array<RowState, kScreenRows> states_;
  std::array<std::uint8_t, kScreenRows> stateAt_;
  // The text of the row being left, kept to reuse its storage.
  std::string text_;
  bool finished_ = false;
};

// The first `columns` cells of `row` as UTF-8, blanks included.
std::string RowUtf8(const Screen& screen, int row, int columns = kScreenColumns);

// Appends the first `columns` cells of `row` as UTF-8 without the blanks
// at their end (RowUtf8 without its trailing blanks); returns the number
// of cells appended.
int AppendRowText(std::string& out, const Screen& screen, int row, int columns = kScreenColumns);

// `text` without its trailing blanks.
std::string WithoutTrailingBlanks(std::string text);

}  // namespace wordkit
