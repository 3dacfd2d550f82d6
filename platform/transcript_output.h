// The screen as plain text, for a standard output that is not a terminal
// (a pipe, a file, TERM=dumb): no control sequences, each row written once,
// when the cursor leaves it (line end, wrap, scroll, a move to another
// row) or when the program ends, without trailing blanks, as UTF-8. A row
// left again without having changed is not written again, nor an empty row
// that the cursor only moved away from; clearing writes nothing; the bell
// is byte 7. At the end the cursor's row is written
// without a line end, so the closing line of a normal end has none.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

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

  // Output is handed to the sink at the latest when this many bytes wait.
  static constexpr std::size_t kFlushSize = 1 << 16;

 private:
  struct RowState {
    bool written = false;
    std::string text;
  };
  // The row as UTF-8, without trailing blanks.
  std::string RowText(int row) const;
  void Forget(int top, int bottom);
  void Deliver();

  const Screen& screen_;
  Sink sink_;
  std::string out_;
  std::array<RowState, kScreenRows> rows_;
  bool finished_ = false;
};

}  // namespace wordkit
