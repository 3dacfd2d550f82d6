#include "terminal/terminal_output.h"

#include <algorithm>
#include <utility>

#include "base/cp437.h"

namespace wordkit {
namespace {

constexpr int kLastColumn = kScreenColumns - 1;

std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string CursorPosition(int row, int column) {
  std::string s = "\x1b[";
  if (row != 0 || column != 0) s += std::to_string(row + 1);
  if (column != 0) {
    s += ';';
    s += std::to_string(column + 1);
  }
  s += 'H';
  return s;
}

std::size_t GlyphSize(std::uint8_t ch) {
  char32_t cp = Cp437ToUnicode(ch);
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

// Whether the terminal's cell looks like the screen's: a blank shows only
// its background and its blink (which some terminals show as a bright
// background), never its text colour.
template <typename ShownCell>
bool LooksLike(const ShownCell& shown, const Cell& cell) {
  if (shown.plain) return false;
  if (IsBlank(shown.ch) && IsBlank(cell.ch)) return (shown.attr & 0xF0) == (cell.attr & 0xF0);
  return shown.ch == cell.ch && shown.attr == cell.attr;
}

int BackgroundOf(int attr) { return (attr >> 4) & 7; }

// Erasing the rest of a row costs about this much more than writing one
// changed blank; below it, the blanks are written.
constexpr int kEraseWorth = 4;

}  // namespace

TerminalOutput::TerminalOutput(const Screen& screen, Sink sink, TerminalTraits traits)
    : screen_(screen),
      sink_(std::move(sink)),
      linuxConsole_(traits.linuxConsole),
      eraseInColour_(traits.eraseInColour) {}

std::string TerminalOutput::RestoreSequence(bool linuxConsole) {
  // The attribute is reset before the cursor is saved, because ESC 8
  // brings back the attribute of ESC 7.
  return "\x1b[0m" + CursorStyleSequence(CursorStyle::kDefault, linuxConsole) +
         CursorVisibilitySequence(true) +
         "\x1b"
         "7\x1b[r\x1b"
         "8";
}

void TerminalOutput::ModeSet() {
  if (finished_ || tooSmall_) return;
  Redraw();
}

void TerminalOutput::WindowSet() {
  if (finished_ || tooSmall_ || !drawn_) return;
  // Scrolls not done belong to the old window; the rows they moved count
  // as changed.
  unsentScrolls_ = 0;
  SetRegion(screen_.WindowTop(), screen_.WindowBottom());
}

bool TerminalOutput::TerminalReady() { return !ready_ || ready_(false); }

void TerminalOutput::BeforeScroll() {
  if (finished_ || tooSmall_) return;
  const bool scrollable = screen_.WindowLeft() == 0 && screen_.WindowRight() == kLastColumn &&
                          regionTop_ == screen_.WindowTop() &&
                          regionBottom_ == screen_.WindowBottom();
  if (!TerminalReady()) {
    // The terminal is behind: the rows go on in the model only, and what
    // scrolls out of the window unsent is never sent.
    if (scrollable) unsentScrolls_ = std::min(unsentScrolls_ + 1, kScreenRows);
    return;
  }
  FlushCells();
}

void TerminalOutput::Scrolled() {
  if (finished_ || tooSmall_) return;
  // A scroll the terminal is behind on is done later, by CatchUp.
  if (unsentScrolls_ > 0) return;
  const bool fullWidth = screen_.WindowLeft() == 0 && screen_.WindowRight() == kLastColumn;
  if (fullWidth && regionTop_ == screen_.WindowTop() && regionBottom_ == screen_.WindowBottom()) {
    ScrollRegion(1);
    // Every row was sent before the scroll, so the shadow still matches,
    // but for a row brought in without the background colour.
    for (int r = regionTop_; r <= regionBottom_; ++r) seen_[r] = screen_.RowChanges(r);
    if (!eraseInColour_) --seen_[regionBottom_];
  }
  // Otherwise the terminal cannot scroll just the window: the moved cells
  // count as changed and are drawn at the next flush.
  if (out_.size() >= kFlushSize) Deliver();
}

// Scrolls the terminal's region up by `count` rows with line feeds on its
// bottom row; the rows brought in are erased.
void TerminalOutput::ScrollRegion(int count) {
  const int top = regionTop_;
  const int bottom = regionBottom_;
  const std::uint8_t fill = screen_.At(bottom, 0).attr;
  if (row_ != bottom) MoveTo(bottom, column_ >= 0 && row_ >= 0 ? column_ : 0);
  if (eraseInColour_ && (attr_ < 0 || BackgroundOf(attr_) != BackgroundOf(fill)))
    SetAttribute(fill);
  out_.append(static_cast<std::size_t>(count), '\n');
  // Whether the line feed also returned the carriage depends on the
  // terminal's output settings.
  column_ = -1;
  count = std::min(count, bottom - top + 1);
  std::copy(shadow_.begin() + top + count, shadow_.begin() + bottom + 1, shadow_.begin() + top);
  for (int r = bottom - count + 1; r <= bottom; ++r)
    shadow_[r].fill(Erased(static_cast<std::uint8_t>(attr_ < 0 ? fill : attr_)));
}

void TerminalOutput::CatchUp() {
  if (unsentScrolls_ == 0) return;
  // The terminal's region scrolls as far as the model's window has, so the
  // rows still on the screen move up with their cells; the ones that went
  // out of the window unsent are not sent at all.
  const int count = std::min(unsentScrolls_, screen_.WindowBottom() - screen_.WindowTop() + 1);
  unsentScrolls_ = 0;
  ScrollRegion(count);
}

TerminalOutput::Shown TerminalOutput::Erased(std::uint8_t attr) const {
  if (!eraseInColour_) return Shown{' ', 0x07, true};
  // Erasing takes the background, not the blink.
  return Shown{' ', static_cast<std::uint8_t>(attr & 0x7F), false};
}

void TerminalOutput::Bell() {
  if (finished_) return;
  if (tooSmall_) {
    bellHeld_ = true;
    return;
  }
  // The bell belongs to what the screen shows by now: that goes first.
  FlushCells();
  out_ += '\a';
}

void TerminalOutput::Sync() {
  if (finished_ || tooSmall_) return;
  FlushCells();
  PlaceCursor();
  DeliverAll();
}

void TerminalOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  if (tooSmall_) {
    FinishTooSmall();
  } else if (drawn_) {
    FlushCells();
    MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  }
  out_ += RestoreSequence(linuxConsole_);
  if ((drawn_ || tooSmall_) && !screen_.RowText(screen_.CursorRow()).empty()) out_ += "\r\n";
  DeliverAll();
}

void TerminalOutput::Resized(int columns, int rows) {
  if (finished_) return;
  if (columns > 0 && rows > 0 && (columns < kScreenColumns || rows < kScreenRows)) {
    if (tooSmall_ && columns == noticeColumns_ && rows == noticeRows_) return;
    tooSmall_ = true;
    noticeColumns_ = columns;
    noticeRows_ = rows;
    ShowSizeNotice();
    DeliverAll();
    return;
  }
  tooSmall_ = false;
  Redraw();
  FlushCells();
  if (bellHeld_) out_ += '\a';
  bellHeld_ = false;
  Sync();
}

void TerminalOutput::Repaint(int columns, int rows) {
  noticeColumns_ = noticeRows_ = 0;
  Resized(columns, rows);
}

void TerminalOutput::ShowSizeNotice() {
  // The whole terminal as the scroll region (which homes the cursor), then
  // cleared in its own colours. The cursor would only blink behind the
  // notice: it stays hidden until the screen is drawn again.
  out_ += "\x1b[0m\x1b[r\x1b[2J";
  out_ += kSizeNotice;
  out_ += CursorVisibilitySequence(false);
  row_ = column_ = attr_ = -1;
  regionTop_ = regionBottom_ = -1;
  hidden_ = 1;
}

// The program ends while the terminal cannot show the screen: the rows
// down to the cursor's go out as plain lines, so the last messages stay
// readable, in whatever way the terminal wraps them.
void TerminalOutput::FinishTooSmall() {
  out_ += "\x1b[0m\x1b[r\x1b[2J";
  for (int r = 0; r <= screen_.CursorRow(); ++r) {
    if (r > 0) out_ += "\r\n";
    for (char ch : screen_.RowText(r))
      AppendUtf8(out_, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  }
  if (bellHeld_) out_ += '\a';
}

void TerminalOutput::Redraw() {
  unsentScrolls_ = 0;
  row_ = column_ = attr_ = -1;
  regionTop_ = regionBottom_ = -1;
  style_ = hidden_ = -1;
  const std::uint8_t attr = screen_.Attribute();
  SetAttribute(attr);
  // Clear first: some terminals reset the scroll region on a clear.
  out_ += "\x1b[2J";
  SetRegion(screen_.WindowTop(), screen_.WindowBottom());
  for (Row& row : shadow_) row.fill(Erased(attr));
  // Rows that differ from the cleared terminal are drawn at the next flush.
  for (int r = 0; r < kScreenRows; ++r) seen_[r] = screen_.RowChanges(r) - 1;
  drawn_ = true;
}

void TerminalOutput::SetRegion(int top, int bottom) {
  if (top == regionTop_ && bottom == regionBottom_) return;
  if (top == 0 && bottom == kScreenRows - 1) {
    out_ += "\x1b[r";
  } else {
    out_ += "\x1b[" + std::to_string(top + 1) + ';' + std::to_string(bottom + 1) + 'r';
  }
  regionTop_ = top;
  regionBottom_ = bottom;
  // Setting the region homes the cursor.
  row_ = 0;
  column_ = 0;
}

void TerminalOutput::SetAttribute(std::uint8_t attr) {
  AppendSgr(out_, attr_, attr);
  attr_ = attr;
}

void TerminalOutput::FlushCells() {
  if (!drawn_) Redraw();
  CatchUp();
  for (int r = 0; r < kScreenRows; ++r) {
    if (seen_[r] == screen_.RowChanges(r)) continue;
    FlushRow(r);
    seen_[r] = screen_.RowChanges(r);
  }
}

void TerminalOutput::FlushRow(int row) {
  const Row& shadow = shadow_[row];
  // The blank run at the end of the row, in one look, can be erased with
  // one sequence instead of being written blank by blank, where erasing
  // takes the background colour.
  const std::uint8_t tailAttr = screen_.At(row, kLastColumn).attr;
  int blankFrom = kScreenColumns;
  if (eraseInColour_) {
    while (blankFrom > 0 && IsBlank(screen_.At(row, blankFrom - 1).ch) &&
           (screen_.At(row, blankFrom - 1).attr & 0xF0) == (tailAttr & 0xF0))
      --blankFrom;
  }
  int tailChanged = 0;
  int firstTailChange = -1;
  for (int c = blankFrom; c < kScreenColumns; ++c) {
    if (LooksLike(shadow[c], screen_.At(row, c))) continue;
    ++tailChanged;
    if (firstTailChange < 0) firstTailChange = c;
  }
  const bool erase = tailChanged >= kEraseWorth && (tailAttr & 0x80) == 0;
  const int end = erase ? blankFrom : kScreenColumns;
  for (int c = 0; c < end; ++c) {
    const Cell& cell = screen_.At(row, c);
    if (!LooksLike(shadow[c], cell)) WriteCell(row, c, cell);
  }
  if (erase) {
    MoveTo(row, firstTailChange);
    // Blanks show no text colour: the current one serves if the
    // background and the blink are right.
    if (attr_ < 0 || (attr_ & 0xF0) != (tailAttr & 0xF0)) SetAttribute(tailAttr);
    out_ += "\x1b[K";
    for (int c = firstTailChange; c < kScreenColumns; ++c)
      shadow_[row][c] = Erased(static_cast<std::uint8_t>(attr_));
  }
}

void TerminalOutput::WriteCell(int row, int column, Cell cell) {
  MoveTo(row, column);
  // A blank needs only the right background and blink.
  if (!(IsBlank(cell.ch) && attr_ >= 0 && (attr_ & 0xF0) == (cell.attr & 0xF0)))
    SetAttribute(cell.attr);
  AppendUtf8(out_, Cp437ToUnicode(cell.ch));
  shadow_[row][column] = Shown{cell.ch, static_cast<std::uint8_t>(attr_), false};
  if (column == kLastColumn) {
    // The terminal now waits to wrap, and terminals differ in what a
    // control code does in that state.
    row_ = column_ = -1;
  } else {
    column_ = column + 1;
  }
}

void TerminalOutput::PlaceCursor() {
  MoveTo(screen_.CursorRow(), screen_.CursorColumn());
  const CursorShape shape = screen_.GetCursorShape();
  const int style = static_cast<int>(StyleOfCursor(shape));
  if (style != style_) {
    out_ += CursorStyleSequence(StyleOfCursor(shape), linuxConsole_);
    style_ = style;
  }
  const int hidden = CursorHidden(shape) ? 1 : 0;
  if (hidden != hidden_) {
    out_ += CursorVisibilitySequence(hidden == 0);
    hidden_ = hidden;
  }
}

// Cursor moves within a row, from a known column.
std::string TerminalOutput::Horizontal(int row, int from, int to) const {
  if (from == to) return {};
  if (to < from) {
    const int n = from - to;
    return n <= 3 ? std::string(n, '\b') : Csi(n, 'D');
  }
  std::string best = Csi(to - from, 'C');
  // Writing again what the terminal already shows moves the cursor too.
  if (attr_ >= 0) {
    std::size_t size = 0;
    bool sameAttr = true;
    for (int c = from; c < to && sameAttr && size < best.size(); ++c) {
      // A blank looks the same in the current text colour.
      const Shown& shown = shadow_[row][c];
      sameAttr = !shown.plain && (shown.attr == attr_ ||
                                  (IsBlank(shown.ch) && (shown.attr & 0xF0) == (attr_ & 0xF0)));
      size += GlyphSize(shadow_[row][c].ch);
    }
    if (sameAttr && size < best.size()) {
      best.clear();
      for (int c = from; c < to; ++c) AppendUtf8(best, Cp437ToUnicode(shadow_[row][c].ch));
    }
  }
  return best;
}

// Whether CSI A / B (and line feeds, for a move down) reach `to` from `from`:
// inside the scroll region they stop at its margins, and a line feed on
// its bottom row scrolls.
bool TerminalOutput::VerticalPossible(int from, int to) const {
  if (regionTop_ < 0) return false;
  if (to > from) return !(from <= regionBottom_ && to > regionBottom_);
  return !(from >= regionTop_ && to < regionTop_);
}

void TerminalOutput::MoveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  std::string best = CursorPosition(row, column);
  auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row_ >= 0 && (row == row_ || VerticalPossible(row_, row))) {
    std::string vertical;
    if (row > row_) vertical = Csi(row - row_, 'B');
    if (row < row_) vertical = Csi(row_ - row, 'A');
    if (column_ >= 0) consider(vertical + Horizontal(row, column_, column));
    consider(vertical + '\r' + Horizontal(row, 0, column));
    if (row > row_) consider(std::string(row - row_, '\n') + '\r' + Horizontal(row, 0, column));
  }
  out_ += best;
  row_ = row;
  column_ = column;
}

void TerminalOutput::Deliver() {
  if (out_.empty()) return;
  sink_(out_);
  out_.clear();
}

void TerminalOutput::DeliverAll() {
  Deliver();
  if (ready_) ready_(true);
}

}  // namespace wordkit
