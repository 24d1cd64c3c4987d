#pragma once
// Who gets which running suite. Each user has at most one suite running,
// and at most one browser tab (client) showing it:
//   - a client of a user without a suite starts one, unless --max-sessions
//     suites are running: then the server is full and nothing is started;
//   - a client of a user whose suite runs unseen (its tab was closed or lost
//     its connection) reattaches to it;
//   - a client of a user whose suite another tab shows takes it over: the
//     other tab is told and let go;
//   - a suite whose client went away lingers: after the linger time without
//     a client it is hung up.
// The rules only count and decide; the gateway starts and ends the processes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zp::web {

class SessionRules {
public:
    using Clock = std::chrono::steady_clock;
    using ClientId = std::uint64_t;  // 0 is no client

    enum class Outcome { start, reattach, takeOver, full };
    struct Admission {
        Outcome outcome;
        ClientId previous = 0;  // the client told of a take-over
    };

    SessionRules(std::size_t maxSessions, Clock::duration linger) : maxSessions_(maxSessions), linger_(linger) {}

    // What a client of `user` that asks for the terminal gets; changes nothing.
    Admission admit(const std::string& user) const;
    // Whether the user may log in: not when the server is full and the user
    // has no suite to come back to.
    bool mayLogIn(const std::string& user) const;

    // A suite was started for the user, shown by `client`.
    void started(const std::string& user, ClientId client);
    // `client` shows the user's running suite from now on (reattach, take-over).
    void attached(const std::string& user, ClientId client);
    // The connection of `client` ended. When it was the one showing the
    // user's suite, the suite lingers: the time its linger ends is returned.
    std::optional<Clock::time_point> detached(const std::string& user, ClientId client, Clock::time_point now);
    // Whether the user's suite has been without a client for the linger time.
    bool lingerOver(const std::string& user, Clock::time_point now) const;
    // The user's suite ended (it was left, or hung up).
    void ended(const std::string& user);

    bool running(const std::string& user) const { return sessions_.contains(user); }
    ClientId clientOf(const std::string& user) const;
    std::size_t size() const { return sessions_.size(); }
    std::size_t maxSessions() const { return maxSessions_; }
    Clock::duration linger() const { return linger_; }

private:
    struct Session {
        ClientId client = 0;
        Clock::time_point detachedAt{};
    };

    std::size_t maxSessions_;
    Clock::duration linger_;
    std::map<std::string, Session> sessions_;
};

}  // namespace zp::web
