/*
 * Turns clock readings into the texts of the closing line. WriteClosingLine joins date, time and
 * elapsed time. The elapsed time is a difference of seconds since midnight, so `start` must be an
 * earlier result of SecondsOfDay. None of the writers ends the line; that is left to the caller.
 */
#include "console/clock_texts.h"

#include <cstddef>
#include <string>

namespace wordkit {
namespace {

constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr char kWeekdayNames[] = "SunMonTueWedThuFriSat";

// Gives the last two digits of a value that must not be negative: 7 becomes 07.
std::string TwoDigits(long value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

double SecondsOfDay(Clock& clock) {
  LocalTime t = clock.Now();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

TextLine DateText(Clock& clock) {
  LocalTime t = clock.Now();
  // Brings any number into 0 to 6, with 0 for Sunday, so that the name is cut from inside the
  // table: 7 becomes 0 and -1 becomes 6.
  int weekday = (t.weekday % 7 + 7) % 7;
  // A month outside 1 to 12 shows as January, which keeps the index within the names.
  int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
  return std::string(kWeekdayNames + static_cast<std::ptrdiff_t>(weekday) * 3, 3) + "-" +
         std::to_string(t.day) + "-" + kMonthNames[month - 1] + "-" + std::to_string(t.year);
}

TextLine TimeText(Clock& clock) {
  LocalTime t = clock.Now();
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

void WriteDateTime(Console& console) {
  console.Write("DATE: " + DateText(console.clock) + " " + TimeText(console.clock));
}

void WriteElapsed(Console& console, double start) {
  double elapsed = SecondsOfDay(console.clock) - start;
  // Midnight has passed since the start: from 86398.50 to 1.25 the difference is -86397.25, which
  // becomes 2.75.
  if (elapsed < 0) elapsed += 86400;
  // The clock counts in hundredths: round once to whole hundredths so that
  // the representation error of the difference never shows. The time is
  // never negative here, so rounding is halving the whole half-hundredths
  // plus one.
  long total = (static_cast<long>(elapsed * 200) + 1) / 2;
  // For 3.00 less 0.01, the product with 200 truncates to 597 or 598; both give a total of 299,
  // split here into 2 seconds and 99 hundredths.
  long whole = total / 100;
  long hundredths = total % 100;
  long rest = whole % 3600;
  console.Write("ELAPSED: " + TwoDigits(whole / 3600) + ":" + TwoDigits(rest / 60) + ":" +
                TwoDigits(rest % 60) + "." + TwoDigits(hundredths));
}

void WriteClosingLine(Console& console, double start) {
  console.Write(" ");
  WriteDateTime(console);
  console.Write("   ");
  WriteElapsed(console, start);
}

}  // namespace wordkit
