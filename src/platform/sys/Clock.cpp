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

void TManualClock::AdvanceMilliseconds(long long ms) {
    FNow = IncMilliSecond(FNow, ms);
}

}  // namespace quelvo
