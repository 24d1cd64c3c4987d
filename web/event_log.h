#pragma once
// The gateway's log: one line per event on standard error, "zpweb: TIME
// EVENT key=value ...". Values that came from outside are cut and reduced to
// printable characters, so that no line can be forged or split by them.
// Passwords, tokens and cookies are never given to it.

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace zp::web {

// A value as it goes into a line: printable ASCII other than blanks,
// quotes and backslashes kept, everything else as "?", at most 64 characters.
std::string loggable(std::string_view value);

class EventLog {
public:
    explicit EventLog(std::ostream& out) : out_(out) {}
    void event(std::string_view what, std::initializer_list<std::pair<std::string_view, std::string>> details = {});

private:
    std::ostream& out_;
};

}  // namespace zp::web
