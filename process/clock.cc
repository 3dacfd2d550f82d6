/*
 * Takes one reading of the system clock, so date, time and hundredths all belong to one moment.
 */
#include "process/clock.h"

#include <time.h>

namespace wordkit {

LocalTime SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.weekday = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // Rounded down: 999999999 nanoseconds give 99, never 100.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

}  // namespace wordkit
