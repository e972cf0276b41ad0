/*
 * Local time and UTC offset from POSIX localtime_r and its tm_gmtoff field.
 */
#include "local_clock.h"

std::tm LocalTimeParts(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    return parts;
}

int LocalOffsetMinutes(std::time_t when) {
    return static_cast<int>(LocalTimeParts(when).tm_gmtoff / 60);
}
