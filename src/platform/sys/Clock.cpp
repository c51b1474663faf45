#include "platform/sys/Clock.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Exception.h"

namespace quelvo {
namespace {

std::filesystem::path ZoneFolder() {
    const char* folder = std::getenv("TZDIR");
    return folder && *folder ? folder : "/usr/share/zoneinfo";
}

// Plain parts only, so the name cannot climb out of the zone folder or be taken for a rule.
bool IsPlainZoneName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    bool partStart = true;
    for (const char c : name) {
        if (c == '/') {
            if (partStart) return false;
            partStart = true;
            continue;
        }
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '+';
        if (!allowed || (partStart && (c == '-' || c == '+'))) return false;
        partStart = false;
    }
    return !partStart;
}

void SetTz(const std::optional<std::string>& value) {
    if (value)
        setenv("TZ", value->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace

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

namespace {

int OffsetByTheCLibrary(TDateTime local) {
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

// The offset of a local day on which the zone's offset does not change, for the zone TZ named.
// mktime reads the zone's rules again on every call (a file's status included), and a sweep asks
// for the same day over and over.
struct TDiaSemTransicao {
    std::optional<std::string> Tz;
    int Dia = -1;
    int Minutos = 0;
};

}  // namespace

int LocalUtcOffsetMinutes(TDateTime local) {
    constexpr double k1970 = 25569;  // older times take 1970's offset (OffsetByTheCLibrary)
    if (local.Value < k1970) return OffsetByTheCLibrary(local);
    thread_local TDiaSemTransicao conhecido;
    const char* tz = std::getenv("TZ");
    const int dia = static_cast<int>(std::floor(local.Value));
    const bool mesmaZona = tz ? conhecido.Tz == std::string_view(tz) : !conhecido.Tz;
    if (mesmaZona && conhecido.Dia == dia) return conhecido.Minutos;
    const int minutos = OffsetByTheCLibrary(local);
    // A zone changes its offset at most once a day: the same offset at the day's first and last
    // second means the same offset all day.
    const int inicio = OffsetByTheCLibrary(TDateTime(dia));
    const int fim = OffsetByTheCLibrary(TDateTime(dia + 86399.0 / 86400.0));
    if (inicio == fim && fim == minutos) {
        conhecido.Tz = tz ? std::optional<std::string>(tz) : std::nullopt;
        conhecido.Dia = dia;
        conhecido.Minutos = minutos;
    }
    return minutos;
}

std::chrono::milliseconds TSystemClock::Monotonic() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

bool IsKnownTimeZone(std::string_view name) {
    if (!IsPlainZoneName(name)) return false;
    std::ifstream file(ZoneFolder() / std::string(name), std::ios::binary);
    char magic[4] = {};
    return file.read(magic, sizeof magic) && std::string_view(magic, sizeof magic) == "TZif";
}

void SetLocalTimeZone(std::string_view name) {
    if (!IsKnownTimeZone(name)) throw Exception("Unknown time zone \"" + std::string(name) + "\"");
    // The colon makes the C library read the zone file, never a rule.
    SetTz(":" + std::string(name));
}

std::string LocalTimeZoneName() {
    if (const char* tz = std::getenv("TZ")) return std::string(*tz == ':' ? tz + 1 : tz);
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string text = target.string();
        const std::size_t at = text.find("zoneinfo/");
        if (at != std::string::npos) return text.substr(at + 9);
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    std::getline(file, line);
    return line;
}

int UtcOffsetMinutesNowIn(std::string_view name) {
    std::optional<std::string> previous;
    if (const char* tz = std::getenv("TZ")) previous = tz;
    SetLocalTimeZone(name);
    const time_t now = time(nullptr);
    tm local{};
    const bool read = localtime_r(&now, &local) != nullptr;
    SetTz(previous);
    if (!read) throw Exception("Could not read the local time zone");
    return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace quelvo
