/*
 * Turns the text of a time setting into a checked duration, and a duration into words for
 * messages. An empty result means a setting that cannot be used, as distinct from the default that
 * an unset or empty one gives.
 */
#include "platform/printing/print_time_limit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zp {

std::optional<std::chrono::milliseconds> printTimeLimit(const std::optional<std::string>& setting) {
    if (!setting || setting->empty()) return kDefaultPrintTimeLimit;
    const std::string& text = *setting;
    // Digits and at most one decimal point, nothing else: no sign, no
    // exponent, no blanks.
    bool point = false, digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone "." passes the loop above and is turned away here.
    if (!digit) return std::nullopt;
    const double seconds = std::strtod(text.c_str(), nullptr);
    // Rounding comes before the range check: 0.0004 becomes 0 ms and is refused, while 0.0006
    // becomes 1 ms and passes.
    const auto limit = std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
    if (limit <= std::chrono::milliseconds(0) || limit > kLongestPrintTimeLimit) return std::nullopt;
    return limit;
}

std::string secondsText(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    char text[32];
    if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", ms / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ms) / 1000);
    }
    return text;
}

}  // namespace zp
