#pragma once
// Time values as the suite stores them: days since 1899-12-30 as a double, the fraction being the
// time of day. TDateTime, TDate and TTime are distinct types because rules depend on which one a
// value is (a zero date, a time-only value on 1899-12-30).

#include <compare>
#include <string>
#include <string_view>

namespace quelvo {

struct TDateTime {
    double Value = 0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : Value(days) {}

    constexpr bool IsZero() const { return Value == 0; }
    constexpr auto operator<=>(const TDateTime&) const = default;
};

struct TDate {
    double Value = 0;

    constexpr TDate() = default;
    constexpr explicit TDate(double days) : Value(days) {}
    constexpr operator TDateTime() const { return TDateTime(Value); }

    constexpr bool IsZero() const { return Value == 0; }
    constexpr auto operator<=>(const TDate&) const = default;
};

struct TTime {
    double Value = 0;

    constexpr TTime() = default;
    constexpr explicit TTime(double days) : Value(days) {}
    constexpr operator TDateTime() const { return TDateTime(Value); }

    constexpr bool IsZero() const { return Value == 0; }
    constexpr auto operator<=>(const TTime&) const = default;
};

inline constexpr double MSecsPerDay = 86400000.0;

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool operator==(const TDateTimeParts&) const = default;
};

// Encoding fails (returns false / throws EConvertError) for values outside the calendar:
// years 1..9999, month 1..12, day within the month, hour 0..23 (no 24:00: the end of a day is
// 00:00 of the next), minute and second 0..59, millisecond 0..999.
bool TryEncodeDate(int year, int month, int day, TDate& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TTime& result);
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& result);
TDate EncodeDate(int year, int month, int day);
TTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

// Decoding rounds to the nearest millisecond. Values before 1899-12-30 keep the time of day as
// the absolute value of the fraction, as the suite's platform does. Values outside years 1..9999
// (and NaN or infinities) throw EConvertError, here and in everything built on decoding.
TDateTimeParts DecodeDateTime(TDateTime value);

TDate DateOf(TDateTime value);
TTime TimeOf(TDateTime value);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Arithmetic on whole milliseconds, so repeated steps do not drift and days before 1899-12-30
// count the right way.
TDateTime IncMilliSecond(TDateTime value, long long milliseconds);
TDateTime IncMinute(TDateTime value, long long minutes);
TDateTime IncDay(TDateTime value, int days);
// Whole milliseconds from a to b (negative when b is earlier).
long long MilliSecondsBetween(TDateTime a, TDateTime b);

// Fixed forms, independent of the locale.
std::string FormatDateISO(TDateTime value);      // yyyy-mm-dd
std::string FormatDateTimeISO(TDateTime value);  // yyyy-mm-dd hh:nn:ss
std::string FormatTime(TDateTime value);         // hh:nn:ss
// yyyy-mm-ddThh:nn:ss.zzz, the ISO 8601 form without a zone; the caller adds "Z" or an offset.
std::string FormatDateTimeISOMs(TDateTime value);

// Regional forms: the locale's short date when it is day-first (Brazilian and similar),
// otherwise dd/mm/yyyy.
std::string FormatDateRegional(TDateTime value);      // dd/mm/yyyy
std::string FormatDateTimeRegional(TDateTime value);  // dd/mm/yyyy hh:nn:ss
// The regional date for a C-library short-date pattern (nl_langinfo(D_FMT), e.g. "%d.%m.%Y").
std::string FormatDateForLocalePattern(TDateTime value, std::string_view pattern);

// Reads "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd", "dd/mm/yyyy hh:nn:ss" or "dd/mm/yyyy" by character
// positions, as the suite writes dates into text; 0 when none fits.
TDateTime ParseDataTexto(std::string_view text);

}  // namespace quelvo
