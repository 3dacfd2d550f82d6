#include "editor/word_table.h"

#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "process/memory.h"
#include "process/program_end.h"

namespace wordkit::editor {

namespace {

[[noreturn]] void OutOfMemory(Console& console) {
  console.Beep();
  console.WriteLine("OUT OF MEMORY");
  EndProgram(0);
}

void WriteWordLine(Console& console, std::string_view label, const DictWord& word) {
  std::string line(label);
  line.append(word.Text());
  console.WriteLine(line);
}

}  // namespace

void ReserveWordTable(Console& console, MemoryProbe& memory, WordTable& table) {
  if (!memory.CanReserve(kMinFreeMemory)) OutOfMemory(console);
  console.WriteLine("Wait... reserving dynamic memory");
  // Every cell is reserved together, in one block, so the table either
  // exists whole or not at all.
  table.cells_.reset(new (std::nothrow) DictWord[MaxWords]);
  if (!table.Reserved()) OutOfMemory(console);
}

void ReleaseWordTable(Console& console, WordTable& table) {
  console.WriteLine("Wait... releasing dynamic memory");
  table.cells_.reset();
}

void FindWord(const WordTable& table, std::int32_t low, std::int32_t high, const DictWord& word,
              bool& found, std::int32_t& position) {
  // The sum is taken in 64 bits so that no pair of bounds can overflow; the
  // division truncates toward zero.
  auto middle = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>((std::int64_t{a} + b) / 2);
  };
  found = false;
  std::int32_t mid = middle(low, high);
  while (!found && high >= low) {
    int order = CompareWords(table.WordAt(mid), word);
    if (order == 0) {
      found = true;
    } else if (order > 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
    mid = middle(low, high);
  }
  position = mid;
}

void InsertWordAfter(Console& console, WordTable& table, const DictWord& word,
                     std::int32_t position, std::int32_t& count) {
  assert(table.Reserved() && count < MaxWords && position >= 0 && position <= count);
  // The word may be one of the table's own cells, which the move overwrites.
  const DictWord entered = word;
  DictWord* cells = table.cells_.get();
  std::memmove(cells + position + 1, cells + position,
               static_cast<std::size_t>(count - position) * sizeof(DictWord));
  cells[position] = entered;
  ++count;
  WriteWordLine(console, "ENTERED ", entered);
}

void RemoveWordAt(Console& console, WordTable& table, const DictWord& word, std::int32_t position,
                  std::int32_t& count, bool& dictionaryChanged) {
  assert(table.Reserved() && position >= 1 && position <= count && count <= MaxWords);
  // Usually the caller hands in the very cell that the move overwrites.
  const DictWord deleted = word;
  DictWord* cells = table.cells_.get();
  std::memmove(cells + position - 1, cells + position,
               static_cast<std::size_t>(count - position) * sizeof(DictWord));
  --count;
  WriteWordLine(console, "DELETED ", deleted);
  dictionaryChanged = true;
}

}  // namespace wordkit::editor
