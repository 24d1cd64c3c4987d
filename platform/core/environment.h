#pragma once
// The process environment: the variables the suite's programs read
// (ZP_COMMON, TERM, ZP_DRIVE_C, ...) and set for the next program.

#include <optional>
#include <string>

namespace zp {

std::optional<std::string> environmentVariable(const std::string& name);
void setEnvironmentVariable(const std::string& name, const std::string& value);
void removeEnvironmentVariable(const std::string& name);

}  // namespace zp
