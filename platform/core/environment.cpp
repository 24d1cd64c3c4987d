/*
 * Wraps getenv, setenv and unsetenv so that callers hold copies, not pointers into the
 * environment.
 */
#include "platform/core/environment.h"

#include <cstdlib>

namespace zp {

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // A variable set but empty yields an empty string, not nullopt.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void setEnvironmentVariable(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void removeEnvironmentVariable(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace zp
