#pragma once
// The tests' clock.

#include <chrono>

#include "platform/DateTime.h"
#include "platform/sys/Clock.h"

namespace quelvo {

// A clock that stands still until told to move. Set() changes the date and time alone, as a clock
// set by hand does; AdvanceMilliseconds() lets time pass on both.
class TManualClock final : public IClock {
public:
    explicit TManualClock(TDateTime now) : FNow(now) {}
    TDateTime Now() const override { return FNow; }
    std::chrono::milliseconds Monotonic() const override { return FMonotonic; }
    void Set(TDateTime now) { FNow = now; }
    void AdvanceMilliseconds(long long ms) {
        FNow = IncMilliSecond(FNow, ms);
        FMonotonic += std::chrono::milliseconds(ms);
    }

private:
    TDateTime FNow;
    std::chrono::milliseconds FMonotonic{0};
};

}  // namespace quelvo
