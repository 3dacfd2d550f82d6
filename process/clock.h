// The system clock and calendar, behind an interface so tests can fix it
// (tests/fixed_clock.h).
#pragma once

namespace wordkit {

struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 0;  // 0 = Sunday to 6 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

// Local date and time of the host.
class SystemClock : public Clock {
 public:
  LocalTime Now() override;
};

}  // namespace wordkit
