// The clock readings and texts of the closing line.
#pragma once

#include "base/text_line.h"
#include "console/console.h"
#include "process/clock.h"

namespace wordkit {

// Seconds since midnight, hundredths included.
double SecondsOfDay(Clock& clock);
// "{weekday}-{day}-{month}-{year}", for example Sun-17-March-1996.
TextLine DateText(Clock& clock);
// "{hh}:{mm}:{ss}", 24-hour clock.
TextLine TimeText(Clock& clock);
// "DATE: ", the date, a blank and the time; no line end.
void WriteDateTime(Console& console);
// "ELAPSED: " and the time since `start` as hh:mm:ss.hh; no line end.
void WriteElapsed(Console& console, double start);
// The closing line: a blank, the date and time, three blanks, the elapsed time.
void WriteClosingLine(Console& console, double start);

}  // namespace wordkit
