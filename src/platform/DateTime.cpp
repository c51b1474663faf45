#include "platform/DateTime.h"

#include <langinfo.h>

#include <cmath>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace quelvo {

namespace {

constexpr long long kMsPerDay = 86400000;
constexpr long long kUnixEpochSerial = 25569;  // 1970-01-01

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's civil calendar algorithms).
constexpr long long DaysFromCivil(int year, int month, int day) {
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

constexpr long long SerialOf(int year, int month, int day) {
    return DaysFromCivil(year, month, day) + kUnixEpochSerial;
}

// The instants the calendar can hold, as milliseconds since 1899-12-30 00:00 on a straight line.
constexpr long long kMinMs = SerialOf(1, 1, 1) * kMsPerDay;
constexpr long long kMaxMs = (SerialOf(9999, 12, 31) + 1) * kMsPerDay - 1;

long long FloorDiv(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

[[noreturn]] void ThrowOutOfRange(double value) {
    throw EConvertError("Date-time value out of range: " + FormatFloatGeneral(value));
}

// Before 1899-12-30 the stored value is the negative date minus the time of day, so a straight
// millisecond line is needed for arithmetic and decoding.
long long ToLinearMs(TDateTime value) {
    const double v = value.Value;
    if (!(std::abs(v) < 1e7)) ThrowOutOfRange(v);
    const double date = std::trunc(v);
    const long long ms =
        static_cast<long long>(date) * kMsPerDay + std::llround(std::abs(v - date) * MSecsPerDay);
    if (ms < kMinMs || ms > kMaxMs) ThrowOutOfRange(v);
    return ms;
}

TDateTime FromLinearMs(long long ms) {
    if (ms < kMinMs || ms > kMaxMs) throw EConvertError("Date-time value out of range");
    const long long date = FloorDiv(ms, kMsPerDay);
    const double time = static_cast<double>(ms - date * kMsPerDay) / MSecsPerDay;
    const double days = static_cast<double>(date);
    return TDateTime(date >= 0 ? days + time : days - time);
}

bool ValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool ValidTime(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

long long MsOfDay(int hour, int minute, int second, int millisecond) {
    return ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

std::string Digits(int value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) throw EConvertError("Invalid month " + std::to_string(month));
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDate& result) {
    if (!ValidDate(year, month, day)) return false;
    result = TDate(static_cast<double>(SerialOf(year, month, day)));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TTime& result) {
    if (!ValidTime(hour, minute, second, millisecond)) return false;
    result = TTime(static_cast<double>(MsOfDay(hour, minute, second, millisecond)) / MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& result) {
    if (!ValidDate(parts.Year, parts.Month, parts.Day) ||
        !ValidTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond))
        return false;
    result = FromLinearMs(SerialOf(parts.Year, parts.Month, parts.Day) * kMsPerDay +
                          MsOfDay(parts.Hour, parts.Minute, parts.Second, parts.Millisecond));
    return true;
}

TDate EncodeDate(int year, int month, int day) {
    TDate result;
    if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
    return result;
}

TTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TTime result;
    if (!TryEncodeTime(hour, minute, second, millisecond, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    TDateTime result;
    if (!TryEncodeDateTime({year, month, day, hour, minute, second, millisecond}, result))
        throw EConvertError("Invalid argument to date-time encode");
    return result;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    const long long ms = ToLinearMs(value);
    const long long date = FloorDiv(ms, kMsPerDay);
    const long long time = ms - date * kMsPerDay;
    TDateTimeParts parts;
    CivilFromDays(date - kUnixEpochSerial, parts.Year, parts.Month, parts.Day);
    parts.Hour = static_cast<int>(time / 3600000);
    parts.Minute = static_cast<int>(time / 60000 % 60);
    parts.Second = static_cast<int>(time / 1000 % 60);
    parts.Millisecond = static_cast<int>(time % 1000);
    return parts;
}

// "+ 0.0" keeps a negative zero out of the result.
TDate DateOf(TDateTime value) {
    return TDate(std::trunc(value.Value) + 0.0);
}

TTime TimeOf(TDateTime value) {
    return TTime(std::abs(value.Value - std::trunc(value.Value)));
}

TDateTime IncMilliSecond(TDateTime value, long long milliseconds) {
    const long long ms = ToLinearMs(value);
    if (milliseconds < kMinMs - ms || milliseconds > kMaxMs - ms)
        throw EConvertError("Date-time value out of range");
    return FromLinearMs(ms + milliseconds);
}

TDateTime IncMinute(TDateTime value, long long minutes) {
    constexpr long long kMaxMinutes = (kMaxMs - kMinMs) / 60000;
    if (minutes < -kMaxMinutes || minutes > kMaxMinutes) throw EConvertError("Date-time value out of range");
    return IncMilliSecond(value, minutes * 60000);
}

TDateTime IncDay(TDateTime value, int days) {
    return IncMilliSecond(value, days * kMsPerDay);
}

long long MilliSecondsBetween(TDateTime a, TDateTime b) {
    return ToLinearMs(b) - ToLinearMs(a);
}

std::string FormatDateISO(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    return Digits(p.Year, 4) + '-' + Digits(p.Month, 2) + '-' + Digits(p.Day, 2);
}

std::string FormatTime(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    return Digits(p.Hour, 2) + ':' + Digits(p.Minute, 2) + ':' + Digits(p.Second, 2);
}

std::string FormatDateTimeISO(TDateTime value) {
    return FormatDateISO(value) + ' ' + FormatTime(value);
}

std::string FormatDateTimeISOMs(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    return Digits(p.Year, 4) + '-' + Digits(p.Month, 2) + '-' + Digits(p.Day, 2) + 'T' + Digits(p.Hour, 2) +
           ':' + Digits(p.Minute, 2) + ':' + Digits(p.Second, 2) + '.' + Digits(p.Millisecond, 3);
}

std::string FormatDateForLocalePattern(TDateTime value, std::string_view pattern) {
    const TDateTimeParts p = DecodeDateTime(value);
    const std::string fallback = Digits(p.Day, 2) + '/' + Digits(p.Month, 2) + '/' + Digits(p.Year, 4);
    constexpr std::string_view kModifiers = "-_0^#EO";
    std::string out;
    std::string order;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        // Padding flags and the E/O modifiers do not change which field is meant.
        do ++i;
        while (i < pattern.size() && kModifiers.find(pattern[i]) != std::string_view::npos);
        const char field = i < pattern.size() ? pattern[i] : '\0';
        if (field == '%') {
            out += '%';
        } else if (field == 'd' || field == 'e') {
            order += 'd';
            out += Digits(p.Day, 2);
        } else if (field == 'm') {
            order += 'm';
            out += Digits(p.Month, 2);
        } else if (field == 'y' || field == 'Y') {
            order += 'y';
            out += Digits(p.Year, 4);
        } else {
            return fallback;
        }
    }
    const bool dayFirst = order == "dmy" || order == "dym" || order == "ydm";
    return dayFirst ? out : fallback;
}

std::string FormatDateRegional(TDateTime value) {
    return FormatDateForLocalePattern(value, nl_langinfo(D_FMT));
}

std::string FormatDateTimeRegional(TDateTime value) {
    return FormatDateRegional(value) + ' ' + FormatTime(value);
}

TDateTime ParseDataTexto(std::string_view text) {
    // 1-based positions as the suite writes them: (first, length) per part.
    struct TPattern {
        int Year, Month, Day, Hour, Minute, Second;  // 0: not in the pattern
    };
    static constexpr TPattern patterns[] = {
        {1, 6, 9, 12, 15, 18},
        {1, 6, 9, 0, 0, 0},
        {7, 4, 1, 12, 15, 18},
        {7, 4, 1, 0, 0, 0},
    };
    // Like the suite's Copy: a part that runs past the end is shorter, one that starts past it empty.
    auto number = [&](int from, int length, int& out) {
        const std::size_t start = static_cast<std::size_t>(from - 1);
        if (start >= text.size()) return false;
        out = IntOrDefault<int>(text.substr(start, length), -1);
        return out >= 0;
    };
    for (const TPattern& pt : patterns) {
        int y, m, d, h = 0, n = 0, s = 0;
        if (!number(pt.Year, 4, y) || !number(pt.Month, 2, m) || !number(pt.Day, 2, d)) continue;
        if (pt.Hour && (!number(pt.Hour, 2, h) || !number(pt.Minute, 2, n) || !number(pt.Second, 2, s)))
            continue;
        TDateTime result;
        if (TryEncodeDateTime(TDateTimeParts{y, m, d, h, n, s, 0}, result)) return result;
    }
    return TDateTime(0);
}

}  // namespace quelvo
