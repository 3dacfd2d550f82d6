// Mirrors the screen model on an ANSI terminal.
//
// What the terminal shows is kept in a shadow of the screen; at each Sync
// (the program is about to wait for a key) and before each scroll, the
// cells that look different are sent, with the fewest cursor moves and
// attribute changes we can find, into one buffer that goes to the sink in
// one piece. A blank looks the same in any text colour: only its
// background and its blink show. The text window is the terminal's scroll
// region, so a scroll costs one line feed on the region's bottom row
// instead of a repaint.
//
// Where the terminal erases with the current background colour (xterm,
// VTE, the Linux console: the terminfo capability bce), clearing and
// scrolling use that; elsewhere (GNU screen's default, tmux's entry) the
// erased cells show the terminal's own colours, which the screen never
// has, and they are written again as blanks in the screen's colours.
//
// A terminal that cannot take more (a slow link: the bytes handed on are
// still on their way) is not waited for while the program works: the
// model goes on, scrolls and all, and once the terminal takes more it
// gets only what differs from what it shows. Rows that scrolled out of
// the window meanwhile are never sent. At each Sync it is waited for, so
// that the screen the program waits on is shown whole.
//
// Sequences sent (besides the SGR and cursor-style ones of ansi.h):
//   CSI 2 J           clear the screen
//   CSI t ; b r       scroll region rows t-b; CSI r the whole screen
//                     (both home the cursor)
//   CSI r ; c H       cursor to row r, column c (CSI r H for column 1)
//   CSI n A/B/C/D     cursor up, down, right, left n cells
//   CSI K             erase to the end of the row (only where erasing
//                     takes the background colour)
//   CR, LF, BS, BEL   carriage return, line feed, back space, bell
//   ESC 7 / ESC 8     save / restore the cursor, around the region reset at the end
// Nothing here queries the terminal, switches to the alternate screen or
// turns on bracketed paste.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/ansi.h"
#include "terminal/screen.h"

namespace wordkit {

// What the terminal does with the sequences that differ between terminals.
struct TerminalTraits {
  // TERM=linux: the Linux console's cursor-style sequences.
  bool linuxConsole = false;
  // Erasing (CSI 2 J, CSI K, the row that a scroll brings in) fills with
  // the current background colour.
  bool eraseInColour = true;
};

class TerminalOutput : public ScreenObserver {
 public:
  // Takes the bytes for the terminal, in order; it may keep those that the
  // terminal cannot take yet, for Ready to send.
  using Sink = std::function<void(std::string_view)>;
  // Whether the terminal has taken every byte handed to the sink, trying
  // once more without waiting, or with `wait` until it has.
  using Ready = std::function<bool(bool wait)>;

  TerminalOutput(const Screen& screen, Sink sink, TerminalTraits traits = {});

  // Without one, the sink is taken to write every byte before it returns.
  void SetReady(Ready ready) { ready_ = std::move(ready); }

  void ModeSet() override;
  void WindowSet() override;
  void BeforeScroll() override;
  void Scrolled() override;
  void Bell() override;
  void Sync() override;
  // Shows the last screen, resets the attribute, the cursor and the scroll
  // region, and leaves the terminal's cursor where the shell's prompt
  // starts a line of its own. Once only.
  void Finish() override;

  // After the terminal changed size to `columns` x `rows` (0 when unknown,
  // which counts as large enough). Smaller than the screen: clears it and
  // shows kSizeNotice with the cursor hidden, once for each size (a
  // terminal may report one change more than once); from then on nothing
  // is sent, the screen model going on as before, until a size that is
  // large enough. Then, and after any other resize: forgets what the
  // terminal shows, clears it and draws the whole screen again, cursor
  // included, with one bell if any rang meanwhile.
  void Resized(int columns, int rows);
  // As Resized, after the terminal was used by another program (the shell,
  // while this one was stopped): nothing it showed is left, so the notice
  // too is shown again.
  void Repaint(int columns, int rows);
  // The terminal is smaller than the screen since the last resize.
  bool TooSmall() const { return tooSmall_; }

  static constexpr char kSizeNotice[] = "At least 80 columns and 25 lines are needed";

  // The bytes of the sequences that Finish sends to put the terminal back,
  // without the final line end: for a restore that cannot wait for the
  // screen (a caught signal).
  static std::string RestoreSequence(bool linuxConsole);

  // Output is handed to the sink at the latest when this many bytes wait,
  // so that a slow terminal is seen to fall behind before much is queued.
  static constexpr std::size_t kFlushSize = 1 << 12;

 private:
  // A cell as the terminal shows it; `plain` for a blank in the terminal's
  // own colours, which no cell of the screen looks like.
  struct Shown {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool plain = false;
  };
  using Row = std::array<Shown, kScreenColumns>;

  void Redraw();
  // The look of a cleared or scrolled-in cell when `attr` is current.
  Shown Erased(std::uint8_t attr) const;
  // The scrolls of the window that the terminal has not done yet, done.
  void CatchUp();
  void ScrollRegion(int count);
  void ShowSizeNotice();
  void FinishTooSmall();
  void FlushCells();
  void FlushRow(int row);
  void WriteCell(int row, int column, Cell cell);
  void PlaceCursor();
  void SetAttribute(std::uint8_t attr);
  void SetRegion(int top, int bottom);
  void MoveTo(int row, int column);
  std::string Horizontal(int row, int from, int to) const;
  bool VerticalPossible(int from, int to) const;
  void Deliver();
  // Deliver, then wait until the terminal has taken everything.
  void DeliverAll();
  bool TerminalReady();

  const Screen& screen_;
  Sink sink_;
  Ready ready_;
  bool linuxConsole_;
  bool eraseInColour_;
  std::string out_;
  std::array<Row, kScreenRows> shadow_{};
  // The screen's RowChanges at the time each shadow row last matched it.
  std::array<std::uint32_t, kScreenRows> seen_{};
  bool drawn_ = false;
  bool finished_ = false;
  bool tooSmall_ = false;
  bool bellHeld_ = false;
  // Scrolls of the window, all of it as the scroll region, that happened
  // while the terminal could not take more, and that it has not done.
  int unsentScrolls_ = 0;
  // The size in which the notice was last shown.
  int noticeColumns_ = 0;
  int noticeRows_ = 0;
  // What the terminal is known to have; -1 for unknown.
  int row_ = -1;
  int column_ = -1;
  int attr_ = -1;
  int regionTop_ = -1;
  int regionBottom_ = -1;
  int style_ = -1;
  int hidden_ = -1;
};

}  // namespace wordkit
