#pragma once
// The slow-down of repeated failed logins. Failures are counted for the
// name tried and for the address they come from. The first few cost
// nothing; after that each further attempt of that name, or from that
// address, must wait twice as long as the one before (1 s, 2 s, 4 s, ... up
// to a minute) after the last failure, and is refused unchecked until then.
// A quarter of an hour without a failure forgets them. A login that succeeds
// forgets the name's failures, not the address's.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace zp::web {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kFreeFailures = 3;
    static constexpr Clock::duration kLongestWait = std::chrono::seconds(60);
    static constexpr Clock::duration kMemory = std::chrono::minutes(15);

    // At most `capacity` names and addresses are remembered; past that the
    // one whose last failure is oldest is forgotten.
    explicit LoginThrottle(std::size_t capacity = 10000) : capacity_(capacity) {}

    // How long the attempt must still wait; nothing when it may be checked now.
    std::optional<Clock::duration> waitBefore(const std::string& name, const std::string& address,
                                              Clock::time_point now) const;
    void failed(const std::string& name, const std::string& address, Clock::time_point now);
    void succeeded(const std::string& name);
    std::size_t size() const { return failures_.size(); }

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    std::optional<Clock::duration> waitFor(const std::string& key, Clock::time_point now) const;
    void count(const std::string& key, Clock::time_point now);

    std::size_t capacity_;
    std::unordered_map<std::string, Failures> failures_;  // "name " + name, "address " + address
};

}  // namespace zp::web
