#pragma once
// How long a printer may take over a job before it counts as not ready
// (error 24, time-out): ZP_PRINT_TIMEOUT, in seconds, 20 when unset. The
// print spooler, the PDF renderer and a device that does not take the bytes
// are stopped then.

#include <chrono>
#include <optional>
#include <string>

namespace zp {

inline constexpr const char* kPrintTimeLimitVariable = "ZP_PRINT_TIMEOUT";
inline constexpr std::chrono::milliseconds kDefaultPrintTimeLimit{20'000};
inline constexpr std::chrono::milliseconds kLongestPrintTimeLimit{3'600'000};

// The limit a setting gives: a number of seconds above 0 and at most 3600
// (decimals allowed, "2.5"); unset or empty, the default. Nothing for any
// other setting.
std::optional<std::chrono::milliseconds> printTimeLimit(const std::optional<std::string>& setting);

// A limit as the operator reads it: "20 s", "2.5 s".
std::string secondsText(std::chrono::milliseconds limit);

}  // namespace zp
