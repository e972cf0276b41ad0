#include "local_clock.h"

#include <ctime>

std::tm LocalTimeParts(std::time_t when) {
    std::tm parts{};
    localtime_s(&parts, &when);
    return parts;
}

int LocalOffsetMinutes(std::time_t when) {
    // The local and the UTC reading of the same moment, both taken as UTC: their difference
    // is the zone's offset, daylight saving included.
    std::tm local = LocalTimeParts(when);
    std::tm utc{};
    gmtime_s(&utc, &when);
    const auto asUtc = [](std::tm& parts) {
        parts.tm_isdst = 0;
        return _mkgmtime(&parts);
    };
    return static_cast<int>((asUtc(local) - asUtc(utc)) / 60);
}
