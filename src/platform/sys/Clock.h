#pragma once
// "Now" comes from here, so tests can set the day and the hour.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace quelvo {

class IClock {
public:
    virtual ~IClock() = default;
    // The local date and time, to the millisecond.
    virtual TDateTime Now() const = 0;
    // Time that only moves forward, whatever happens to the date and time (a technician setting it,
    // the network correcting a machine that booted in another year): what waits are measured on.
    // Its zero means nothing; only differences do.
    virtual std::chrono::milliseconds Monotonic() const = 0;
};

class TSystemClock final : public IClock {
public:
    TDateTime Now() const override;
    std::chrono::milliseconds Monotonic() const override;
};

// Minutes east of UTC of the local zone (TZ) at that local date and time, summer time included.
// Times before 1970 take the offset of 1970-01-01: older history in the zone database is local
// mean time, which names no offset a peer expects.
int LocalUtcOffsetMinutes(TDateTime local);

// A zone of the system's zone database (TZDIR, else /usr/share/zoneinfo), named the IANA way:
// "America/Sao_Paulo", "UTC". Letters, digits, "_", "-" and "+" in parts joined by "/": never a
// path or a POSIX rule. The C library reads a name it does not find as UTC without a word, so
// this is the check to make first.
bool IsKnownTimeZone(std::string_view name);
// Makes a known zone the process's local zone for every later reading of the local time; raises
// for any other name. The zone lives in the environment: call it before other threads start.
void SetLocalTimeZone(std::string_view name);
// The local zone's name: TZ when set, else the system's (the zone /etc/localtime names); empty
// when it cannot be told.
std::string LocalTimeZoneName();
// Minutes east of UTC of a known zone at this instant; the process's own zone is back afterwards.
// Not while other threads read the environment.
int UtcOffsetMinutesNowIn(std::string_view name);

}  // namespace quelvo
