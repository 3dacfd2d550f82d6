// What a program gets from the host: its screen, keyboard, clock, memory
// probe, file system and standard output. The real programs get the
// machine's; tests run a whole program in-process on the same screen
// model, a scripted keyboard, a fixed clock, memory that is always there,
// and drive C: over a temporary directory.
#pragma once

#include <functional>
#include <string_view>

#include "process/clock.h"
#include "process/memory.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace wordkit {

class DosFileSystem;

struct Host {
  Screen& screen;
  Keyboard& keyboard;
  Clock& clock;
  MemoryProbe& memory;
  DosFileSystem& files;
  // The plain standard output, for the help screens and usage texts.
  std::function<void(std::string_view)> standardOutput = [](std::string_view) {};
  // Prepares the terminal for the screen; false when it cannot be used
  // (the reason is already on standard error).
  std::function<bool()> prepareScreen = [] { return true; };
};

}  // namespace wordkit
