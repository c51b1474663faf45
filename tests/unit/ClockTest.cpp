#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ManualClock.h"
#include "TimeZone.h"
#include "platform/Exception.h"
#include "platform/sys/ProgramFolder.h"

namespace quelvo {
namespace {

using test::TTimeZone;

// The instant as a TDateTime in UTC, worked out without the C library's calendar.
TDateTime UtcNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return IncMilliSecond(EncodeDate(1970, 1, 1), ms);
}

TEST(SystemClock, GivesLocalTime) {
    struct Case {
        const char* Zone;
        long long OffsetMs;
    };
    // Fixed offsets, so the test does not depend on the zone database or the season.
    for (const Case& c :
         {Case{.Zone = "UTC0", .OffsetMs = 0}, Case{.Zone = "BRT3", .OffsetMs = -3 * 3600000LL},
          Case{.Zone = "IST-5:30", .OffsetMs = 5 * 3600000LL + 1800000}}) {
        SCOPED_TRACE(c.Zone);
        const TTimeZone zone(c.Zone);
        const TDateTime before = IncMilliSecond(UtcNow(), c.OffsetMs);
        const TDateTime now = TSystemClock().Now();
        const TDateTime after = IncMilliSecond(UtcNow(), c.OffsetMs);
        EXPECT_LE(MilliSecondsBetween(before, now), MilliSecondsBetween(before, after) + 1);
        EXPECT_GE(MilliSecondsBetween(before, now), -1);
    }
}

TEST(SystemClock, UtcOffsetIsTheLocalZonesAtThatWallClockTime) {
    struct Case {
        const char* Zone;
        TDateTime Local;
        int Minutes;
    };
    const Case cases[] = {
        {.Zone = "America/Sao_Paulo", .Local = EncodeDateTime(2022, 6, 25, 9, 53, 59), .Minutes = -180},
        {.Zone = "America/Manaus", .Local = EncodeDateTime(2022, 6, 25, 9, 53, 59), .Minutes = -240},
        // Brasília summer time, abolished in 2019: the instant named is still the right one.
        {.Zone = "America/Sao_Paulo", .Local = EncodeDateTime(2018, 12, 1, 12, 0, 0), .Minutes = -120},
        {.Zone = "America/Manaus", .Local = EncodeDateTime(2018, 12, 1, 12, 0, 0), .Minutes = -240},
        // A time of day alone (1899-12-30): local mean time (-03:06:28) is not what a peer expects.
        {.Zone = "America/Sao_Paulo", .Local = EncodeDateTime(1899, 12, 30, 10, 0, 0), .Minutes = -180},
        {.Zone = "America/Manaus", .Local = EncodeDateTime(1899, 12, 30, 10, 0, 0), .Minutes = -240},
        {.Zone = "UTC0", .Local = EncodeDateTime(2024, 3, 1, 0, 0, 0), .Minutes = 0},
        {.Zone = "Asia/Kolkata", .Local = EncodeDateTime(2024, 3, 1, 23, 59, 59), .Minutes = 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + FormatDateTimeISO(c.Local));
        const TTimeZone zone(c.Zone);
        EXPECT_EQ(LocalUtcOffsetMinutes(c.Local), c.Minutes);
    }
}

// Asked in the order a sweep asks (day after day, and back), around the days a zone changes its
// offset: on the day itself the offset changes within the day, on the others it holds all day.
TEST(SystemClock, UtcOffsetAroundTheDaysTheZoneChangesIt) {
    struct Case {
        const char* Zone;
        TDateTime Local;
        int Minutes;
    };
    const Case cases[] = {
        // New York, 10 March 2024: 02:00 EST became 03:00 EDT; 3 November: 02:00 EDT became 01:00 EST.
        {"America/New_York", EncodeDateTime(2024, 3, 9, 23, 59, 59), -300},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 0, 30, 0), -300},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 1, 59, 59), -300},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 3, 0, 0), -240},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 23, 0, 0), -240},
        {"America/New_York", EncodeDateTime(2024, 3, 10, 1, 0, 0), -300},
        {"America/New_York", EncodeDateTime(2024, 3, 11, 0, 0, 0), -240},
        {"America/New_York", EncodeDateTime(2024, 3, 11, 12, 0, 0), -240},
        {"America/New_York", EncodeDateTime(2024, 11, 3, 0, 30, 0), -240},
        {"America/New_York", EncodeDateTime(2024, 11, 3, 3, 0, 0), -300},
        {"America/New_York", EncodeDateTime(2024, 11, 3, 0, 59, 0), -240},
        // São Paulo, 4 November 2018: 00:00 became 01:00 (summer time); 17 February 2019: back.
        {"America/Sao_Paulo", EncodeDateTime(2018, 11, 3, 12, 0, 0), -180},
        {"America/Sao_Paulo", EncodeDateTime(2018, 11, 4, 12, 0, 0), -120},
        {"America/Sao_Paulo", EncodeDateTime(2018, 11, 3, 23, 59, 59), -180},
        {"America/Sao_Paulo", EncodeDateTime(2019, 2, 16, 12, 0, 0), -120},
        {"America/Sao_Paulo", EncodeDateTime(2019, 2, 17, 12, 0, 0), -180},
        // The same day in another zone.
        {"America/Manaus", EncodeDateTime(2019, 2, 17, 12, 0, 0), -240},
        {"America/Sao_Paulo", EncodeDateTime(2019, 2, 17, 13, 0, 0), -180},
    };
    const TTimeZone utc("UTC");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + FormatDateTimeISO(c.Local));
        SetLocalTimeZone(c.Zone);
        EXPECT_EQ(LocalUtcOffsetMinutes(c.Local), c.Minutes);
    }
}

TEST(SystemClock, KeepsMilliseconds) {
    const TSystemClock clock;
    bool sawMilliseconds = false;
    for (int i = 0; i < 50 && !sawMilliseconds; ++i) {
        sawMilliseconds = DecodeDateTime(clock.Now()).Millisecond != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    EXPECT_TRUE(sawMilliseconds);
}

// The store's zone comes from a settings file: only a plain name of the system's zone database is
// taken, never a path, which could point the process at any file, nor a name the C library would
// quietly read as UTC.
TEST(StoreTimeZone, OnlyPlainNamesOfTheZoneDatabaseAreKnown) {
    const struct {
        const char* Name;
        bool Known;
    } cases[] = {
        {.Name = "America/Sao_Paulo", .Known = true},
        {.Name = "America/Argentina/Buenos_Aires", .Known = true},
        {.Name = "Etc/GMT+3", .Known = true},
        {.Name = "UTC", .Known = true},
        {.Name = "America/Sao_Pualo", .Known = false},
        {.Name = "america/sao_paulo", .Known = false},
        {.Name = "America", .Known = false},
        {.Name = "", .Known = false},
        {.Name = "BRT3", .Known = false},
        {.Name = "<-03>3", .Known = false},
        {.Name = ":America/Sao_Paulo", .Known = false},
        {.Name = "/usr/share/zoneinfo/UTC", .Known = false},
        {.Name = "../../../../etc/localtime", .Known = false},
        {.Name = "America/../UTC", .Known = false},
        {.Name = "America//Sao_Paulo", .Known = false},
        {.Name = "America/Sao_Paulo/", .Known = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsKnownTimeZone(c.Name), c.Known);
    }
}

TEST(StoreTimeZone, SettingItChangesTheLocalTimeAndAnUnknownNameChangesNothing) {
    const TTimeZone utc("UTC");
    EXPECT_EQ(UtcOffsetMinutesNowIn("America/Manaus"), -240);
    EXPECT_EQ(LocalTimeZoneName(), "UTC") << "the process's own zone is back";
    EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 3, 1, 10, 0, 0)), 0);

    EXPECT_THROW(SetLocalTimeZone("America/Sao_Pualo"), Exception);
    EXPECT_EQ(LocalTimeZoneName(), "UTC");
    SetLocalTimeZone("America/Sao_Paulo");
    EXPECT_EQ(LocalTimeZoneName(), "America/Sao_Paulo");
    EXPECT_EQ(LocalUtcOffsetMinutes(EncodeDateTime(2024, 3, 1, 10, 0, 0)), -180);
    const TDateTime before = IncMilliSecond(UtcNow(), -3 * 3600000LL);
    const TDateTime now = TSystemClock().Now();
    EXPECT_GE(MilliSecondsBetween(before, now), -1);
    EXPECT_LE(MilliSecondsBetween(before, now), 60000);
}

TEST(ManualClock, StandsStillUntilMoved) {
    TManualClock clock(EncodeDateTime(2024, 2, 28, 23, 59, 59, 999));
    EXPECT_EQ(clock.Now(), clock.Now());
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(clock.Now(), TDateTime(EncodeDate(2024, 2, 29)));
    clock.AdvanceMilliseconds(-86400000);
    EXPECT_EQ(clock.Now(), TDateTime(EncodeDate(2024, 2, 28)));
    for (int i = 0; i < 1000; ++i) clock.AdvanceMilliseconds(1);
    EXPECT_EQ(clock.Now(), EncodeDateTime(2024, 2, 28, 0, 0, 1));
    clock.Set(TDateTime(-1.25));
    clock.AdvanceMilliseconds(3600000);
    EXPECT_EQ(clock.Now(), EncodeDateTime(1899, 12, 29, 7));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "test_platform_core"));
    EXPECT_EQ(std::filesystem::canonical(folder).string() + '/', folder) << "links are resolved";
}

}  // namespace
}  // namespace quelvo
