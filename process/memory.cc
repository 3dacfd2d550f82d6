#include "process/memory.h"

#include <cstdlib>

namespace wordkit {

bool SystemMemory::CanReserve(std::size_t bytes) {
  // The pointer goes through a volatile so that the compiler cannot drop the
  // reservation as unused.
  void* volatile block = std::malloc(bytes);
  if (block == nullptr) return false;
  std::free(block);
  return true;
}

}  // namespace wordkit
