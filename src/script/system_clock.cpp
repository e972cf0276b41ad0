/*
 * Reads the clock once and splits it into local calendar fields, reporting a leap second 60 as 59.
 */
#include "system_clock.h"

#include <ctime>

#include "local_clock.h"

LocalTime ReadLocalClock() {
    const std::time_t now = std::time(nullptr);
    const std::tm parts = LocalTimeParts(now);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec > 59 ? 59 : parts.tm_sec};
}
