// The editor's word table: the whole dictionary in memory, sorted, at
// positions 1 to WordCount, reserved once at start-up.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dictionary/dict_word.h"

namespace wordkit::editor {

inline constexpr std::int32_t MaxWords = 16383;

// The table is not reserved when less than this can be reserved in one
// piece: the editor then has too little memory to go on.
inline constexpr std::size_t kMinFreeMemory = 460000;

// What FindWord found: whether the word is in the table, and its position
// there, or else the position of the last word smaller than it (0 when
// there is none), so that it belongs right after that position.
struct WordPlace {
  bool found = false;
  std::int32_t position = 0;
};

// MaxWords cells of 17 bytes in one block, reserved together and given back
// together. The words are kept in order in two runs, one at the start of
// the block and one at its end, with the free cells between them as a gap.
// Inserting or removing a word first moves the gap to its place, which
// moves only the words that lie between the gap and that place: entering
// words in any steady direction, front to back or back to front, moves
// next to nothing. Positions are the words' places in order, whatever the
// gap; they run from 1 to WordCount.
//
// The table keeps the words and the count and writes nothing; the dialogue
// around it reports what was done.
class WordTable {
 public:
  WordTable() = default;
  WordTable(WordTable&& other) noexcept;
  WordTable& operator=(WordTable&& other) noexcept;

  bool Reserved() const { return cells_ != nullptr; }
  // Reserves the block, empty; false when the memory cannot be had.
  bool Reserve();
  // Gives the block back; the table is empty and unreserved.
  void Release();

  std::int32_t WordCount() const { return MaxWords - (gapEnd_ - gapBegin_); }
  const DictWord& WordAt(std::int32_t position) const {
    assert(Reserved() && position >= 1 && position <= WordCount());
    return Cell(position - 1);
  }

  // Empties the table, as every load does first.
  void Clear() {
    gapBegin_ = 0;
    gapEnd_ = MaxWords;
  }
  // Puts the first MaxWordLength characters of `text` behind the last word,
  // as loading does, whatever their order, and gives the word as stored
  // (until the table changes again). The caller makes sure that the table
  // is not full.
  const DictWord& AppendWord(std::string_view text) {
    assert(Reserved() && gapBegin_ < gapEnd_);
    MoveGapTo(WordCount());
    DictWord& cell = cells_[static_cast<std::size_t>(gapBegin_++)];
    cell.Assign(text);
    return cell;
  }

  // Binary search over positions low to high (callers pass 1 and
  // WordCount).
  WordPlace FindWord(std::int32_t low, std::int32_t high, const DictWord& word) const;
  // Puts `word` at position + 1, the words from there on moving up one
  // place. The caller makes sure that the table is not full, that position
  // is 0 to WordCount and that the word is not in the table yet.
  void InsertWordAfter(const DictWord& word, std::int32_t position);
  // Takes out the word at position (1 to WordCount), the words behind it
  // moving down one place, and gives it back.
  DictWord RemoveWordAt(std::int32_t position);

 private:
  // The cell of the word at `index` (position - 1), behind the gap or not.
  const DictWord& Cell(std::int32_t index) const {
    return cells_[static_cast<std::size_t>(index < gapBegin_ ? index
                                                             : index + gapEnd_ - gapBegin_)];
  }
  // Moves the gap so that it starts in front of the word at `index` (0 to
  // WordCount): the words between the gap and there go to its other side.
  void MoveGapTo(std::int32_t index) {
    if (index != gapBegin_) ShiftGap(index);
  }
  void ShiftGap(std::int32_t index);

  std::unique_ptr<DictWord[]> cells_;
  // The gap: the free cells gapBegin_ to gapEnd_ - 1. The words at indexes
  // below gapBegin_ stand in cells of the same number; the others stand
  // gapEnd_ - gapBegin_ cells further on.
  std::int32_t gapBegin_ = 0;
  std::int32_t gapEnd_ = MaxWords;
};

}  // namespace wordkit::editor
