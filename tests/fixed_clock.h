// A clock for the tests and the fuzz targets.
#pragma once

#include "process/clock.h"

namespace wordkit {

// A clock that says what the test sets.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime t = {}) : time(t) {}
  LocalTime Now() override { return time; }
  LocalTime time;
};

}  // namespace wordkit
