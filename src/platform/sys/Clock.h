#pragma once
// "Now" comes from here, so tests can set the day and the hour.

#include "platform/DateTime.h"

namespace quelvo {

class IClock {
public:
    virtual ~IClock() = default;
    // The local date and time, to the millisecond.
    virtual TDateTime Now() const = 0;
};

class TSystemClock final : public IClock {
public:
    TDateTime Now() const override;
};

// A clock that stands still until told to move.
class TManualClock final : public IClock {
public:
    explicit TManualClock(TDateTime now) : FNow(now) {}
    TDateTime Now() const override { return FNow; }
    void Set(TDateTime now) { FNow = now; }
    void AdvanceMilliseconds(long long ms);

private:
    TDateTime FNow;
};

}  // namespace quelvo
