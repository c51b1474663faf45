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

// Minutes east of UTC of the local zone (TZ) at that local date and time, summer time included.
// Times before 1970 take the offset of 1970-01-01: older history in the zone database is local
// mean time, which names no offset a peer expects.
int LocalUtcOffsetMinutes(TDateTime local);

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
