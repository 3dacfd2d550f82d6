// Stamps a linked program with the CRC-32 of what it runs, its loaded code
// and read-only data (process/self_check.h says which bytes); the build
// runs it on each program right after linking, and start-up checks the
// stamp. It refuses a program whose stamp record is not among those bytes.

#include <cstdio>
#include <optional>
#include <string>

#include "process/self_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  if (const std::optional<std::string> error = wordkit::StampProgramFile(argv[1])) {
    std::fprintf(stderr, "stamp: %s\n", error->c_str());
    return 1;
  }
  return 0;
}
