#pragma once
// Pins the process's local time zone for the life of one object, and puts
// back what was there (or no TZ at all) when it goes.
#include <cstdlib>
#include <ctime>
#include <string>

namespace velk::test {

struct LocalZone {
    std::string saved;
    bool had = false;
    explicit LocalZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) had = true, saved = tz;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;
};

}  // namespace velk::test
