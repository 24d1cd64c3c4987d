#include "web/event_log.h"

#include <ctime>
#include <ostream>

namespace zp::web {

std::string loggable(std::string_view value) {
    std::string out;
    for (char c : value.substr(0, 64)) {
        const bool plain = c > ' ' && c < 127 && c != '"' && c != '\\';
        out += plain ? c : '?';
    }
    if (value.size() > 64) out += "...";
    return out.empty() ? "-" : out;
}

void EventLog::event(std::string_view what, std::initializer_list<std::pair<std::string_view, std::string>> details) {
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    struct tm utc {};
    if (::gmtime_r(&now, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line = std::string("zpweb: ") + stamp + " " + std::string(what);
    for (const auto& [key, value] : details) line += " " + std::string(key) + "=" + loggable(value);
    line += "\n";
    out_ << line << std::flush;
}

}  // namespace zp::web
