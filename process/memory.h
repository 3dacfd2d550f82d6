// The free-memory test: can a block of the given size still be reserved?
#pragma once

#include <cstddef>

namespace wordkit {

class MemoryProbe {
 public:
  virtual ~MemoryProbe() = default;
  // Reserves and gives back a block of `bytes`; false when that fails.
  virtual bool CanReserve(std::size_t bytes) = 0;
};

class SystemMemory : public MemoryProbe {
 public:
  bool CanReserve(std::size_t bytes) override;
};

}  // namespace wordkit
