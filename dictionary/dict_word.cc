#include "dictionary/dict_word.h"

#include <algorithm>
#include <cstring>

namespace wordkit {

void DictWord::Assign(std::string_view text) {
  std::size_t length = std::min(text.size(), MaxWordLength);
  std::memcpy(chars_, text.data(), length);
  length_ = static_cast<std::uint8_t>(length);
}

int CompareWords(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  // memcmp compares the bytes as unsigned char, which is the order wanted
  // for characters of code 128 and above.
  int result = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (result != 0) return result;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool CheckWordLetters(const DictWord& word, char& badCharacter) {
  for (char c : word.Text()) {
    if (c < 'a' || c > 'z') {
      badCharacter = c;
      return false;
    }
  }
  return true;
}

}  // namespace wordkit
