// The local date and time as SystemClock reads them, behind a seam so tests can fix the day.
#pragma once

#include <functional>

struct LocalTime {
    int year, month, day, hour, minute, second;
};

using ClockSource = std::function<LocalTime()>;

// The machine's local clock, date and time taken from one reading so they never straddle
// midnight.
LocalTime ReadLocalClock();
