#include "platform/sys/Clock.h"

#include <ctime>

#include "platform/Exception.h"

namespace quelvo {

TDateTime TSystemClock::Now() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) throw Exception("Could not read the local time");
    // A leap second is shown as the last second of its minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          second, static_cast<int>(now.tv_nsec / 1000000));
}

int LocalUtcOffsetMinutes(TDateTime local) {
    TDateTimeParts p = DecodeDateTime(local);
    if (p.Year < 1970) p = {1970, 1, 1, p.Hour, p.Minute, p.Second, 0};
    tm wall{};
    wall.tm_year = p.Year - 1900;
    wall.tm_mon = p.Month - 1;
    wall.tm_mday = p.Day;
    wall.tm_hour = p.Hour;
    wall.tm_min = p.Minute;
    wall.tm_sec = p.Second;
    wall.tm_isdst = -1;  // the zone decides whether summer time applies
    const time_t instant = mktime(&wall);
    tm back{};
    if (localtime_r(&instant, &back) == nullptr) throw Exception("Could not read the local time zone");
    return static_cast<int>(back.tm_gmtoff / 60);
}

std::chrono::milliseconds TSystemClock::Monotonic() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void TManualClock::AdvanceMilliseconds(long long ms) {
    FNow = IncMilliSecond(FNow, ms);
    FMonotonic += std::chrono::milliseconds(ms);
}

}  // namespace quelvo
