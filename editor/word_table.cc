#include "editor/word_table.h"

#include <cstring>
#include <new>
#include <utility>

namespace wordkit::editor {

WordTable::WordTable(WordTable&& other) noexcept
    : cells_(std::move(other.cells_)),
      gapBegin_(std::exchange(other.gapBegin_, 0)),
      gapEnd_(std::exchange(other.gapEnd_, MaxWords)) {}

WordTable& WordTable::operator=(WordTable&& other) noexcept {
  if (this != &other) {
    cells_ = std::move(other.cells_);
    gapBegin_ = std::exchange(other.gapBegin_, 0);
    gapEnd_ = std::exchange(other.gapEnd_, MaxWords);
  }
  return *this;
}

bool WordTable::Reserve() {
  // Every cell is reserved together, in one block, so the table either
  // exists whole or not at all.
  cells_.reset(new (std::nothrow) DictWord[MaxWords]);
  Clear();
  return Reserved();
}

void WordTable::Release() {
  cells_.reset();
  Clear();
}

void WordTable::ShiftGap(std::int32_t index) {
  DictWord* cells = cells_.get();
  if (index < gapBegin_) {
    // The words from index up to the gap go behind it.
    const std::int32_t moved = gapBegin_ - index;
    std::memmove(cells + gapEnd_ - moved, cells + index,
                 static_cast<std::size_t>(moved) * sizeof(DictWord));
    gapBegin_ = index;
    gapEnd_ -= moved;
  } else {
    // The words behind the gap, up to index, come in front of it.
    const std::int32_t moved = index - gapBegin_;
    std::memmove(cells + gapBegin_, cells + gapEnd_,
                 static_cast<std::size_t>(moved) * sizeof(DictWord));
    gapBegin_ = index;
    gapEnd_ += moved;
  }
}

WordPlace WordTable::FindWord(std::int32_t low, std::int32_t high, const DictWord& word) const {
  assert(low > high || (Reserved() && low >= 1 && high <= WordCount()));
  // The middles follow one another exactly as in the plain halving search,
  // also over a table that a load without checks left out of order, where
  // another search could land elsewhere. The sum is taken in 64 bits so
  // that no pair of bounds can overflow; the division truncates toward
  // zero.
  auto middle = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>((std::int64_t{a} + b) / 2);
  };
  bool found = false;
  std::int32_t mid = middle(low, high);
  while (!found && high >= low) {
    const int order = CompareWords(Cell(mid - 1), word);
    if (order == 0) {
      found = true;
    } else if (order > 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
    mid = middle(low, high);
  }
  return {found, mid};
}

void WordTable::InsertWordAfter(const DictWord& word, std::int32_t position) {
  assert(Reserved() && WordCount() < MaxWords && position >= 0 && position <= WordCount());
  // The word may be one of the table's own cells, which the move overwrites.
  const DictWord entered = word;
  MoveGapTo(position);
  cells_[static_cast<std::size_t>(gapBegin_++)] = entered;
}

DictWord WordTable::RemoveWordAt(std::int32_t position) {
  assert(Reserved() && position >= 1 && position <= WordCount());
  const DictWord removed = Cell(position - 1);
  const std::int32_t index = position - 1;
  // The word's cell joins the gap, once the words between it and the gap
  // have gone to the gap's other side.
  if (index < gapBegin_) {
    MoveGapTo(index + 1);
    --gapBegin_;
  } else {
    MoveGapTo(index);
    ++gapEnd_;
  }
  return removed;
}

}  // namespace wordkit::editor
