#include "dictionary/dict_word.h"

#include <algorithm>
#include <cstring>

namespace wordkit {

void DictWord::Assign(std::string_view text) {
  std::size_t length = std::min(text.size(), MaxWordLength);
  std::memcpy(chars_, text.data(), length);
  length_ = static_cast<std::uint8_t>(length);
}

LetterCheck CheckWordLetters(const DictWord& word) {
  for (char c : word.Text()) {
    if (c < 'a' || c > 'z') return {.ok = false, .badCharacter = c};
  }
  return {};
}

}  // namespace wordkit
