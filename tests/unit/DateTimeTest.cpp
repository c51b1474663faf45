/*
 * Checks date arithmetic and formatting on a TDateTime, a double that counts days from 1899-12-30
 * with the time of day as its fraction. Most cases build a value from calendar parts, or take a
 * raw serial, and compare it with parts, serials or texts worked out by hand. The stress falls on
 * the edges: years 1 and 9999, leap days, midnight, and the negative values before the zero date.
 * The last test switches the thread's locale and puts it back, the others share no state.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

#include "platform/Exception.h"

namespace quelvo {

// The widths are minimums, so values outside the calendar, such as year 10000 or hour 24, are
// still shown as they are. A normal value takes 23 characters.
std::string Show(const TDateTimeParts& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, p.Millisecond);
    return text;
}

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace, so it stands outside the one below. It makes a failed comparison print a readable
// date.
void PrintTo(const TDateTimeParts& parts, std::ostream* out) {
    *out << Show(parts);
}

namespace {

TEST(DateTime, DatesHaveTheSuiteSerialNumbers) {
    struct Case {
        int Year, Month, Day;
        double Serial;
    };
    // Expected serials are plain day counts: 2000-02-29 is 36526 + 31 + 28 = 36585. Whole numbers
    // of this size are exact in a double, so they can be compared with ==.
    const Case cases[] = {
        {.Year = 1899, .Month = 12, .Day = 30, .Serial = 0},
        {.Year = 1899, .Month = 12, .Day = 31, .Serial = 1},
        {.Year = 1900, .Month = 1, .Day = 1, .Serial = 2},
        {.Year = 1899, .Month = 12, .Day = 29, .Serial = -1},
        {.Year = 1970, .Month = 1, .Day = 1, .Serial = 25569},
        {.Year = 2000, .Month = 1, .Day = 1, .Serial = 36526},
        {.Year = 2000, .Month = 2, .Day = 29, .Serial = 36585},
        {.Year = 2024, .Month = 3, .Day = 1, .Serial = 45352},
        {.Year = 1, .Month = 1, .Day = 1, .Serial = -693593},
        {.Year = 9999, .Month = 12, .Day = 31, .Serial = 2958465},
        {.Year = 1600, .Month = 3, .Day = 1, .Serial = -109511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Year) + "-" + std::to_string(c.Month) + "-" + std::to_string(c.Day));
        EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day).Value, c.Serial);
        const TDateTimeParts parts = DecodeDateTime(TDateTime(c.Serial));
        EXPECT_EQ(parts, (TDateTimeParts{c.Year, c.Month, c.Day, 0, 0, 0, 0}));
    }
}

TEST(DateTime, ConsecutiveSerialsAreConsecutiveCalendarDays) {
    // Walks the whole calendar so every month length and leap rule is crossed.
    TDateTimeParts expected{1, 1, 1};
    for (double serial = EncodeDate(1, 1, 1).Value; serial <= EncodeDate(9999, 12, 31).Value; ++serial) {
        const TDateTimeParts got = DecodeDateTime(TDateTime(serial));
        // Compared by hand to stop at the first mismatch: the walk takes 3,652,059 steps, and one
        // wrong leap day would make every later date fail too.
        if (got != expected) {
            ADD_FAILURE() << "serial " << serial << " decoded as " << Show(got) << ", expected "
                          << Show(expected);
            return;
        }
        // Moves the expected date on by one day, without the serial: after 2023-02-28 the day
        // becomes 29, more than 28, so it turns into 1 March. DaysInMonth and the decoder are thus
        // checked against each other.
        if (++expected.Day > DaysInMonth(expected.Year, expected.Month)) {
            expected.Day = 1;
            if (++expected.Month > 12) {
                expected.Month = 1;
                ++expected.Year;
            }
        }
    }
    // The last step has already moved the expected date past 9999-12-31. A walk that began or
    // ended on the wrong serial would leave another date here.
    EXPECT_EQ(expected, (TDateTimeParts{10000, 1, 1}));
}

TEST(DateTime, EncodingRejectsValuesOutsideTheCalendar) {
    // Each row has one field out of range and the rest valid, so a check missing for that field
    // cannot hide behind another. Fields left out are zero.
    const TDateTimeParts bad[] = {
        {0, 12, 31},
        {10000, 1, 1},
        {2023, 2, 29},
        {1900, 2, 29},
        {2024, 2, 30},
        {2024, 4, 31},
        {2024, 0, 1},
        {2024, 13, 1},
        {2024, 1, 0},
        {2024, 1, 1, 24},
        {2024, 1, 1, -1},
        {2024, 1, 1, 0, 60},
        {2024, 1, 1, 0, 0, 60},
        {2024, 1, 1, 0, 0, 0, 1000},
        {2024, 1, 1, 0, 0, 0, -1},
    };
    for (const TDateTimeParts& p : bad) {
        SCOPED_TRACE(Show(p));
        TDateTime result(123);
        EXPECT_FALSE(TryEncodeDateTime(p, result));
        EXPECT_EQ(result.Value, 123) << "a failed encoding must leave the result alone";
        EXPECT_THROW(EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond),
                     EConvertError);
        TDate date;
        TTime time;
        const bool dateOk = TryEncodeDate(p.Year, p.Month, p.Day, date);
        const bool timeOk = TryEncodeTime(p.Hour, p.Minute, p.Second, p.Millisecond, time);
        // The split functions see only their own half: {2024, 1, 1, 24} has a good date and a bad
        // time, so only EncodeTime has to throw. At least one half must be refused in each row.
        EXPECT_FALSE(dateOk && timeOk);
        if (!dateOk) {
            EXPECT_THROW(EncodeDate(p.Year, p.Month, p.Day), EConvertError);
        }
        if (!timeOk) {
            EXPECT_THROW(EncodeTime(p.Hour, p.Minute, p.Second, p.Millisecond), EConvertError);
        }
    }
    TDate leapDay;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, leapDay));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, leapDay));
}

TEST(DateTime, TimesAreFractionsOfADay) {
    EXPECT_EQ(EncodeTime(0, 0, 0).Value, 0);
    EXPECT_EQ(EncodeTime(12, 0, 0).Value, 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0).Value, 0.25);
    // The fraction is the whole count of milliseconds divided once. Adding up separate fractions
    // for hours, minutes and seconds could differ in the last bit and fail this exact comparison.
    EXPECT_EQ(EncodeTime(23, 59, 59, 999).Value, 86399999 / MSecsPerDay);
    EXPECT_EQ(EncodeDateTime(2024, 3, 1, 18).Value, 45352.75);
}

TEST(DateTime, PartsRoundTripToTheMillisecond) {
    const TDateTimeParts cases[] = {
        {2024, 1, 31, 23, 59, 59, 900},  {2024, 1, 31, 23, 59, 59, 999}, {9999, 12, 31, 23, 59, 59, 999},
        {9999, 12, 31, 0, 0, 0, 1},      {1, 1, 1, 0, 0, 0, 1},          {1, 1, 1, 23, 59, 59, 999},
        {1899, 12, 29, 6, 0, 0, 0},      {1800, 5, 17, 13, 14, 15, 678}, {1899, 12, 30, 0, 0, 0, 1},
        {1899, 12, 30, 23, 59, 59, 999}, {2000, 2, 29, 12, 0, 0, 500},   {2024, 3, 1, 0, 0, 0, 0},
    };
    for (const TDateTimeParts& p : cases) {
        SCOPED_TRACE(Show(p));
        TDateTime value;
        // An assertion that ends the test, since after a failed encoding there is no value worth
        // decoding.
        ASSERT_TRUE(TryEncodeDateTime(p, value));
        EXPECT_EQ(DecodeDateTime(value), p);
    }
}

TEST(DateTime, EveryMillisecondOfADayRoundTripsAtTheCalendarEdges) {
    // Far from 1899 a double holds the fewest fractional digits.
    for (const int year : {1, 1899, 9999}) {
        // The days are 0001-01-01, 1899-12-29 (serial -1, where the time is stored on the negative
        // side) and 9999-12-29. Near serial 2958465 neighbouring doubles are 2^-31 day apart,
        // about 0.04 ms, still fine enough to recover the millisecond.
        const int month = year == 1 ? 1 : 12;
        const int day = year == 1 ? 1 : 29;
        // A step of 37 ms gives 2,335,136 instants per day. As 37 shares no factor with 1000, any
        // 1000 steps in a row pass through all the millisecond values.
        for (int ms = 0; ms < 86400000; ms += 37) {
            // Splits the count into clock fields: 45296769 gives hour 12, minute 754 % 60 = 34,
            // second 45296 % 60 = 56 and millisecond 769.
            const TDateTimeParts p{year,           month,    day, ms / 3600000, ms / 60000 % 60,
                                   ms / 1000 % 60, ms % 1000};
            const TDateTimeParts got = DecodeDateTime(
                EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond));
            if (got != p) {
                ADD_FAILURE() << Show(p) << " decoded as " << Show(got);
                return;
            }
        }
    }
}

TEST(DateTime, ValuesBeforeTheZeroDateKeepTheTimeAsAPositiveFraction) {
    struct Case {
        double Value;
        TDateTimeParts Expected;
    };
    // The whole part, cut towards zero, is the day and the fraction without its sign is the time:
    // -1.25 is day -1 at 06:00, not 18:00 of the day before, as rounding down would give. So -0.25
    // and 0.25 both mean 06:00 on the zero date.
    const Case cases[] = {
        {.Value = -1.25, .Expected = {1899, 12, 29, 6}},
        {.Value = -1.75, .Expected = {1899, 12, 29, 18}},
        {.Value = -0.25, .Expected = {1899, 12, 30, 6}},
        {.Value = -2.5, .Expected = {1899, 12, 28, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(DecodeDateTime(TDateTime(c.Value)), c.Expected);
    }
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6).Value, -1.25);
    EXPECT_EQ(EncodeDateTime(1899, 12, 28, 12).Value, -2.5);
}

TEST(DateTime, RoundingToTheMillisecondCarriesIntoTheNextDay) {
    // 0.4 ms before midnight, which rounds to 86400000 ms, a full day. The carry must reach the
    // date, or the time would come out as 24:00.
    const double almostMidnight = 86399999.6 / MSecsPerDay;
    struct Case {
        const char* Label;
        double Value;
        TDateTimeParts Expected;
    };
    // Before the zero date the carry still goes forward in time: -1 - almostMidnight is the last
    // instant of 1899-12-29 and becomes 1899-12-30, although the number itself lies close to -2.
    const Case cases[] = {
        {.Label = "next day", .Value = 45352 + almostMidnight, .Expected = {2024, 3, 2}},
        {.Label = "next year",
         .Value = EncodeDate(2023, 12, 31).Value + almostMidnight,
         .Expected = {2024, 1, 1}},
        {.Label = "zero date", .Value = almostMidnight, .Expected = {1899, 12, 31}},
        {.Label = "before the zero date", .Value = -1 - almostMidnight, .Expected = {1899, 12, 30}},
        {.Label = "rounds down",
         .Value = 45352 + 86399999.4 / MSecsPerDay,
         .Expected = {2024, 3, 1, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(DecodeDateTime(TDateTime(c.Value)), c.Expected);
    }
}

TEST(DateTime, ValuesOutsideTheCalendarCannotBeDecoded) {
    // NaN makes every ordered comparison false, so a test for "below the first or above the last
    // day" alone would let it through. 1e20 does not fit in a 64-bit integer, so the range has to
    // be checked before any conversion to one.
    const double bad[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e20,
        -1e20,
        EncodeDate(1, 1, 1).Value - 1,
        EncodeDate(9999, 12, 31).Value + 1,
    };
    for (const double value : bad) {
        SCOPED_TRACE(value);
        EXPECT_THROW(DecodeDateTime(TDateTime(value)), EConvertError);
        EXPECT_THROW(FormatDateTimeISO(TDateTime(value)), EConvertError);
        // Adding nothing must throw as well: the starting value is checked even when the step is
        // zero.
        EXPECT_THROW(IncMilliSecond(TDateTime(value), 0), EConvertError);
    }
}

TEST(DateTime, DateOfAndTimeOfSplitTheValue) {
    struct Case {
        double Value, Date, Time;
    };
    const Case cases[] = {
        {.Value = 45352.75, .Date = 45352, .Time = 0.75}, {.Value = 45352, .Date = 45352, .Time = 0},
        {.Value = 0.5, .Date = 0, .Time = 0.5},           {.Value = -1.25, .Date = -1, .Time = 0.25},
        {.Value = -0.25, .Date = 0, .Time = 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        const TDate date = DateOf(TDateTime(c.Value));
        EXPECT_EQ(date.Value, c.Date);
        // Cutting -0.25 towards zero gives -0.0, which compares equal to 0, so only the sign bit
        // shows the difference.
        EXPECT_EQ(std::signbit(date.Value), std::signbit(c.Date)) << "no negative zero";
        EXPECT_EQ(TimeOf(TDateTime(c.Value)).Value, c.Time);
    }
}

TEST(DateTime, LeapYearsAndMonthLengths) {
    struct Case {
        int Year;
        bool Leap;
    };
    // 1900 and 2100 divide by 100 but not by 400 and are common years; 1600 and 2000 divide by 400
    // and are leap years.
    for (const Case& c : {Case{.Year = 2024, .Leap = true}, Case{.Year = 2023, .Leap = false},
                          Case{.Year = 2000, .Leap = true}, Case{.Year = 1900, .Leap = false},
                          Case{.Year = 1600, .Leap = true}, Case{.Year = 2100, .Leap = false}}) {
        SCOPED_TRACE(c.Year);
        EXPECT_EQ(IsLeapYear(c.Year), c.Leap);
        EXPECT_EQ(DaysInMonth(c.Year, 2), c.Leap ? 29 : 28);
    }
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(DaysInMonth(2023, month), lengths[month - 1]) << month;
    EXPECT_THROW(DaysInMonth(2024, 13), EConvertError);
}

TEST(DateTime, IncrementsWorkInWholeMilliseconds) {
    struct Case {
        const char* Label;
        TDateTime Result;
        TDateTimeParts Expected;
    };
    // Adding to the raw double goes wrong before the zero date: -1.25 plus 1/24 is about -1.2083,
    // which reads as 05:00 instead of 07:00. The 3000000000 minutes exceed a signed 32-bit integer
    // and make 2083333 days and 8 hours.
    const Case cases[] = {
        {.Label = "ms across midnight",
         .Result = IncMilliSecond(EncodeDateTime(2024, 2, 28, 23, 59, 59, 999), 1),
         .Expected = {2024, 2, 29}},
        {.Label = "ms backwards",
         .Result = IncMilliSecond(EncodeDate(2024, 3, 1), -1),
         .Expected = {2024, 2, 29, 23, 59, 59, 999}},
        {.Label = "minutes across a year",
         .Result = IncMinute(EncodeDateTime(2023, 12, 31, 23, 30), 45),
         .Expected = {2024, 1, 1, 0, 15}},
        {.Label = "days across a leap day",
         .Result = IncDay(EncodeDateTime(2024, 2, 28, 10), 2),
         .Expected = {2024, 3, 1, 10}},
        {.Label = "day back across the zero date",
         .Result = IncDay(EncodeDateTime(1899, 12, 30, 6), -1),
         .Expected = {1899, 12, 29, 6}},
        {.Label = "minutes before the zero date",
         .Result = IncMinute(TDateTime(-1.25), 60),
         .Expected = {1899, 12, 29, 7}},
        {.Label = "minutes beyond 32 bits",
         .Result = IncMinute(EncodeDate(1, 1, 1), 3000000000LL),
         .Expected = {5704, 12, 22, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(DecodeDateTime(c.Result), c.Expected);
    }
    // The raw value matters too: 0.25 - 1 = -0.75 would mean 18:00 on 1899-12-30, while 06:00 one
    // day earlier is stored as -1.25.
    EXPECT_EQ(IncDay(EncodeDateTime(1899, 12, 30, 6), -1).Value, -1.25);
}

TEST(DateTime, RepeatedSmallStepsDoNotDrift) {
    TDateTime stepped = EncodeDateTime(2024, 3, 1, 23, 59, 0);
    // 100000 steps are 100 seconds, crossing midnight after 60000 of them. Each result has to land
    // on the same double as a direct encoding of that millisecond, or the tiny rounding errors
    // would add up and break the equality below.
    for (int i = 0; i < 100000; ++i) stepped = IncMilliSecond(stepped, 1);
    EXPECT_EQ(stepped, IncMilliSecond(EncodeDateTime(2024, 3, 1, 23, 59, 0), 100000));
    EXPECT_EQ(DecodeDateTime(stepped), (TDateTimeParts{2024, 3, 2, 0, 0, 40}));
}

TEST(DateTime, MilliSecondsBetweenCountsCalendarTime) {
    struct Case {
        const char* Label;
        TDateTime A, B;
        long long Expected;
    };
    // -1.25 and 0.25 are both 06:00 on neighbouring days, hence 86400000 ms although the numbers
    // differ by 1.5. The whole calendar is 2958466 + 693593 = 3652059 days less 1 ms; the LL
    // suffix keeps that product in 64 bits.
    const Case cases[] = {
        {.Label = "one day", .A = EncodeDate(2024, 3, 1), .B = EncodeDate(2024, 3, 2), .Expected = 86400000},
        {.Label = "backwards",
         .A = EncodeDate(2024, 3, 2),
         .B = EncodeDate(2024, 3, 1),
         .Expected = -86400000},
        {.Label = "a millisecond",
         .A = EncodeDateTime(2024, 1, 31, 23, 59, 59, 999),
         .B = EncodeDate(2024, 2, 1),
         .Expected = 1},
        {.Label = "across the zero date", .A = TDateTime(-1.25), .B = TDateTime(0.25), .Expected = 86400000},
        {.Label = "whole calendar",
         .A = EncodeDate(1, 1, 1),
         .B = EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
         .Expected = (2958466LL + 693593) * 86400000 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(MilliSecondsBetween(c.A, c.B), c.Expected);
        // The count is signed, positive when B is the later one, so adding it to A must lead back
        // to exactly B.
        EXPECT_EQ(IncMilliSecond(c.A, c.Expected), c.B);
    }
}

TEST(DateTime, IncrementsBeyondTheCalendarThrow) {
    EXPECT_THROW(IncMilliSecond(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), 1), EConvertError);
    EXPECT_THROW(IncDay(EncodeDate(1, 1, 1), -1), EConvertError);
    // Turning this many minutes into milliseconds overflows 64 bits, so the limit must be caught
    // before the multiplication. The minimum is tried as well because it has no positive
    // counterpart and negating it would overflow.
    EXPECT_THROW(IncMinute(EncodeDate(2024, 1, 1), std::numeric_limits<long long>::max()), EConvertError);
    EXPECT_THROW(IncMinute(EncodeDate(2024, 1, 1), std::numeric_limits<long long>::min()), EConvertError);
    EXPECT_THROW(IncMilliSecond(EncodeDate(2024, 1, 1), std::numeric_limits<long long>::max()),
                 EConvertError);
    EXPECT_THROW(IncMilliSecond(EncodeDate(2024, 1, 1), std::numeric_limits<long long>::min()),
                 EConvertError);
}

TEST(DateTime, FixedFormats) {
    struct Case {
        TDateTime Value;
        const char *Date, *DateTime, *Time, *Iso;
    };
    // Values are first rounded to the millisecond and then cut to the second: 23:59:59.900 stays
    // 23:59:59, while 0.4 ms before midnight becomes 00:00:00 of the next day.
    const Case cases[] = {
        {.Value = EncodeDateTime(2024, 3, 5, 14, 7, 9),
         .Date = "2024-03-05",
         .DateTime = "2024-03-05 14:07:09",
         .Time = "14:07:09",
         .Iso = "2024-03-05T14:07:09.000"},
        {.Value = EncodeDateTime(2024, 1, 31, 23, 59, 59, 900),
         .Date = "2024-01-31",
         .DateTime = "2024-01-31 23:59:59",
         .Time = "23:59:59",
         .Iso = "2024-01-31T23:59:59.900"},
        {.Value = EncodeDate(1, 1, 1),
         .Date = "0001-01-01",
         .DateTime = "0001-01-01 00:00:00",
         .Time = "00:00:00",
         .Iso = "0001-01-01T00:00:00.000"},
        {.Value = TDateTime(0),
         .Date = "1899-12-30",
         .DateTime = "1899-12-30 00:00:00",
         .Time = "00:00:00",
         .Iso = "1899-12-30T00:00:00.000"},
        {.Value = TDateTime(-1.25),
         .Date = "1899-12-29",
         .DateTime = "1899-12-29 06:00:00",
         .Time = "06:00:00",
         .Iso = "1899-12-29T06:00:00.000"},
        {.Value = TDateTime(45352 + 86399999.6 / MSecsPerDay),
         .Date = "2024-03-02",
         .DateTime = "2024-03-02 00:00:00",
         .Time = "00:00:00",
         .Iso = "2024-03-02T00:00:00.000"},
        {.Value = EncodeDateTime(2024, 3, 5, 0, 0, 0, 7),
         .Date = "2024-03-05",
         .DateTime = "2024-03-05 00:00:00",
         .Time = "00:00:00",
         .Iso = "2024-03-05T00:00:00.007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DateTime);
        EXPECT_EQ(FormatDateISO(c.Value), c.Date);
        EXPECT_EQ(FormatDateTimeISO(c.Value), c.DateTime);
        EXPECT_EQ(FormatTime(c.Value), c.Time);
        EXPECT_EQ(FormatDateTimeISOMs(c.Value), c.Iso);
    }
}

TEST(DateTime, RegionalDateFollowsDayFirstLocalePatterns) {
    const TDateTime value = EncodeDate(2024, 3, 5);
    struct Case {
        const char* Pattern;
        const char* Expected;
    };
    // Only the separators come from the pattern, and only if it is day, month, year. The fields
    // keep a fixed width, two digits for day and month and four for the year, so %y, %e and %-d
    // change nothing.
    const Case cases[] = {
        {.Pattern = "%d/%m/%Y", .Expected = "05/03/2024"},
        {.Pattern = "%d.%m.%Y", .Expected = "05.03.2024"},
        {.Pattern = "%d/%m/%y", .Expected = "05/03/2024"},
        {.Pattern = "%e.%m.%Y", .Expected = "05.03.2024"},
        {.Pattern = "%d-%m-%Y", .Expected = "05-03-2024"},
        {.Pattern = "%d. %m. %Y", .Expected = "05. 03. 2024"},
        {.Pattern = "%-d/%-m/%Y", .Expected = "05/03/2024"},
        {.Pattern = "%Od/%Om/%EY", .Expected = "05/03/2024"},
        // Not day-first, or not a plain date: the suite's dd/mm/yyyy.
        {.Pattern = "%m/%d/%y", .Expected = "05/03/2024"},
        {.Pattern = "%m/%d/%Y", .Expected = "05/03/2024"},
        {.Pattern = "%Y-%m-%d", .Expected = "05/03/2024"},
        {.Pattern = "%F", .Expected = "05/03/2024"},
        {.Pattern = "%D", .Expected = "05/03/2024"},
        {.Pattern = "%a %d/%m/%Y", .Expected = "05/03/2024"},
        {.Pattern = "%d/%m", .Expected = "05/03/2024"},
        {.Pattern = "", .Expected = "05/03/2024"},
        {.Pattern = "%", .Expected = "05/03/2024"},
        {.Pattern = "%Y年%m月%d日", .Expected = "05/03/2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        EXPECT_EQ(FormatDateForLocalePattern(value, c.Pattern), c.Expected);
    }
    EXPECT_EQ(FormatDateForLocalePattern(EncodeDate(987, 11, 25), "%d.%m.%Y"), "25.11.0987");
}

TEST(DateTime, RegionalFormatsInTheDefaultLocaleAreDayFirst) {
    const TDateTime value = EncodeDateTime(2024, 3, 5, 14, 7, 9, 900);
    // Programs start in the "C" locale, whose date pattern puts the month first, so the dd/mm/yyyy
    // fallback applies.
    EXPECT_EQ(FormatDateRegional(value), "05/03/2024");
    EXPECT_EQ(FormatDateTimeRegional(value), "05/03/2024 14:07:09");
}

TEST(DateTime, RegionalFormatsFollowTheInstalledLocale) {
    struct Case {
        const char* Locale;
        const char* Expected;
    };
    const Case casos[] = {Case{.Locale = "de_DE.UTF-8", .Expected = "05.03.2024 14:07:09"},
                          Case{.Locale = "pt_BR.UTF-8", .Expected = "05/03/2024 14:07:09"},
                          Case{.Locale = "en_US.UTF-8", .Expected = "05/03/2024 14:07:09"}};
    std::string faltam;
    // A first pass tries all the locales and collects the names that cannot be opened, so that the
    // skip message lists them together. One missing locale skips the whole test.
    for (const Case& c : casos) {
        const locale_t locale = newlocale(LC_TIME_MASK, c.Locale, static_cast<locale_t>(nullptr));
        if (locale == static_cast<locale_t>(nullptr))
            faltam += std::string(faltam.empty() ? "" : ", ") + c.Locale;
        else
            freelocale(locale);
    }
    if (!faltam.empty())
        GTEST_SKIP() << "the locales " << faltam
                     << " are not installed (scripts/install-deps.sh generates them)";
    for (const Case& c : casos) {
        SCOPED_TRACE(c.Locale);
        const locale_t locale = newlocale(LC_TIME_MASK, c.Locale, static_cast<locale_t>(nullptr));
        ASSERT_NE(locale, static_cast<locale_t>(nullptr));
        // uselocale changes the locale of this thread only. The text is made while it is active,
        // then the earlier locale is restored before the new one is freed, since a locale in use
        // must not be freed. The comparison comes last, when nothing is left to undo.
        const locale_t previous = uselocale(locale);
        const std::string text = FormatDateTimeRegional(EncodeDateTime(2024, 3, 5, 14, 7, 9));
        uselocale(previous);
        freelocale(locale);
        EXPECT_EQ(text, c.Expected);
    }
}

}  // namespace
}  // namespace quelvo
