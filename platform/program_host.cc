#include "platform/program_host.h"

#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/self_check.h"

namespace wordkit {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class NoKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  int ReadKey() override { return kEndOfInput; }
  void Flush() override {}
};

}  // namespace

int RunHostProgram(int argc, char** argv, const char* programName, ProgramBody body) {
  if (!SelfCheckPasses()) {
    WriteAll(1, std::string("WARNING: THE PROGRAM FILE OF ") + programName +
                    " HAS BEEN ALTERED OR DAMAGED; IT IS NOT STARTED\n");
    return 0;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  Screen screen;
  NoKeyboard keyboard;
  SystemClock clock;
  SystemMemory memory;
  Host host{screen, keyboard, clock, memory};
  host.standardOutput = [](std::string_view text) { WriteAll(1, text); };
  int code = body(args, host);
  screen.Finish();
  return code;
}

}  // namespace wordkit
