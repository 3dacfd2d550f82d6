// The editor's word table: the whole dictionary in memory, sorted, at
// positions 1 to MaxWords, reserved once at start-up.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dictionary/dict_word.h"

namespace wordkit {
class Console;
class MemoryProbe;
}  // namespace wordkit

namespace wordkit::editor {

inline constexpr std::int32_t MaxWords = 16383;

// Reservation is refused when less than this can be reserved in one piece.
inline constexpr std::size_t kMinFreeMemory = 460000;

// One contiguous array of MaxWords cells of 17 bytes. A word moves by having
// its text copied into another cell; inserting and removing shift the words
// behind the position with one block move.
class WordTable {
 public:
  bool Reserved() const { return cells_ != nullptr; }

  // Positions run from 1 to MaxWords.
  const DictWord& WordAt(std::int32_t position) const { return cells_[Index(position)]; }
  void StoreWordAt(std::int32_t position, const DictWord& word) { cells_[Index(position)] = word; }

 private:
  friend void ReserveWordTable(Console& console, MemoryProbe& memory, WordTable& table);
  friend void ReleaseWordTable(Console& console, WordTable& table);
  friend void InsertWordAfter(Console& console, WordTable& table, const DictWord& word,
                              std::int32_t position, std::int32_t& count);
  friend void RemoveWordAt(Console& console, WordTable& table, const DictWord& word,
                           std::int32_t position, std::int32_t& count, bool& dictionaryChanged);

  std::size_t Index(std::int32_t position) const {
    assert(Reserved() && position >= 1 && position <= MaxWords);
    return static_cast<std::size_t>(position - 1);
  }

  std::unique_ptr<DictWord[]> cells_;
};

// Reserves the whole table, after the line "Wait... reserving dynamic
// memory". When memory is short the program ends (exit code 0) after a beep
// and the line "OUT OF MEMORY".
void ReserveWordTable(Console& console, MemoryProbe& memory, WordTable& table);

// Writes the line "Wait... releasing dynamic memory" and gives the table back.
void ReleaseWordTable(Console& console, WordTable& table);

// Binary search over positions low to high. found tells whether `word` is
// there; position is where it stands, or else the position of the last word
// smaller than it (0 when there is none), so that it belongs right after it.
void FindWord(const WordTable& table, std::int32_t low, std::int32_t high, const DictWord& word,
              bool& found, std::int32_t& position);

// Puts `word` at position + 1, moving the words behind it up one place, adds
// one to count and writes the line "ENTERED {word}". The caller makes sure
// that count is below MaxWords, position is 0 to count and the word is new.
void InsertWordAfter(Console& console, WordTable& table, const DictWord& word,
                     std::int32_t position, std::int32_t& count);

// Takes out the word at position (1 to count), moving the words behind it
// down one place, takes one from count, writes the line "DELETED {word}"
// and sets dictionaryChanged. `word` is the word at position, for the
// message; it may be the table's own cell.
void RemoveWordAt(Console& console, WordTable& table, const DictWord& word, std::int32_t position,
                  std::int32_t& count, bool& dictionaryChanged);

}  // namespace wordkit::editor
