// The local time of day and the local zone's distance from UTC, as the system keeps them.
#pragma once

#include <ctime>

// The broken-down local time of `when`.
std::tm LocalTimeParts(std::time_t when);

// Minutes east of UTC at `when` (daylight saving included): +60 for Berlin in winter.
int LocalOffsetMinutes(std::time_t when);
