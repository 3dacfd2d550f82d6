// A keyboard for the tests and the fuzz targets.
#pragma once

#include <deque>
#include <string_view>

#include "terminal/keyboard.h"

namespace wordkit {

// Key codes given up front, for tests. The codes are the bytes of the text:
// "\0H" is the Up arrow, "\x03" the abort key. Scripted keys stand for keys
// typed at the moment the program asks for them, so a flush keeps them;
// keys added with TypeAhead were typed before and a flush discards them.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::string_view codes) { Add(codes); }
  void Add(std::string_view codes) { Append(codes_, codes); }
  void TypeAhead(std::string_view codes) { Append(typedAhead_, codes); }
  bool KeyPressed() override { return !typedAhead_.empty() || !codes_.empty(); }
  int ReadKey() override {
    std::deque<int>& from = typedAhead_.empty() ? codes_ : typedAhead_;
    if (from.empty()) return kEndOfInput;
    int c = from.front();
    from.pop_front();
    return c;
  }
  void Flush() override { typedAhead_.clear(); }

 private:
  static void Append(std::deque<int>& to, std::string_view codes) {
    for (char c : codes) to.push_back(static_cast<unsigned char>(c));
  }
  std::deque<int> codes_;
  std::deque<int> typedAhead_;
};

}  // namespace wordkit
