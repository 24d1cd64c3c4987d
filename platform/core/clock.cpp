#include "platform/core/clock.h"

#include <cstdio>
#include <ctime>

namespace zp {

namespace {
std::tm now() {
    std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}
}  // namespace

std::string SystemClock::date() const {
    std::tm t = now();
    char text[32];  // room for any year the clock can give
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

std::string SystemClock::time() const {
    std::tm t = now();
    char text[32];  // room for any year the clock can give
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

}  // namespace zp
