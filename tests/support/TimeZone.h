#pragma once
// Sets the process's time zone (TZ) for one test and puts the previous zone back.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quelvo::test {

class TTimeZone {
public:
    explicit TTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) FPrevious = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TTimeZone() {
        if (FPrevious)
            setenv("TZ", FPrevious->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::optional<std::string> FPrevious;
};

}  // namespace quelvo::test
