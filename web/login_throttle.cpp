/*
 * Keeps a failure count and the time of the last failure for each key in one map, and turns them
 * into a waiting time. waitBefore only reads; failed and succeeded change the map, so a caller
 * asks first and reports the outcome afterwards. The time comes in as an argument, and no lock is
 * taken here.
 */
#include "web/login_throttle.h"

#include <algorithm>

namespace zp::web {

namespace {

// The fixed prefixes keep a name and an address with the same text apart in the shared map.
std::string nameKey(const std::string& name) { return "name " + name; }
std::string addressKey(const std::string& address) { return "address " + address; }

}  // namespace

std::optional<LoginThrottle::Clock::duration> LoginThrottle::waitFor(const std::string& key,
                                                                     Clock::time_point now) const {
    auto found = failures_.find(key);
    if (found == failures_.end() || found->second.count < kFreeFailures) return std::nullopt;
    if (now - found->second.last >= kMemory) return std::nullopt;
    // With 3 failures the wait is 1 s, with 5 it is 1 << 2 = 4 s. Stopping at 6 doublings bounds
    // the shift for high counts; the 64 s it gives is cut to 60 s.
    const int doublings = std::min(found->second.count - kFreeFailures, 6);
    const Clock::duration wait = std::min<Clock::duration>(std::chrono::seconds(1) * (1 << doublings), kLongestWait);
    const Clock::time_point allowed = found->second.last + wait;
    if (now >= allowed) return std::nullopt;
    return allowed - now;
}

std::optional<LoginThrottle::Clock::duration> LoginThrottle::waitBefore(const std::string& name,
                                                                        const std::string& address,
                                                                        Clock::time_point now) const {
    std::optional<Clock::duration> byName = waitFor(nameKey(name), now);
    std::optional<Clock::duration> byAddress = waitFor(addressKey(address), now);
    if (byName && byAddress) return std::max(*byName, *byAddress);
    return byName ? byName : byAddress;
}

void LoginThrottle::count(const std::string& key, Clock::time_point now) {
    auto found = failures_.find(key);
    // Only a new key makes the map grow, so old entries are swept and room is made just here.
    if (found == failures_.end()) {
        std::erase_if(failures_, [&](const auto& entry) { return now - entry.second.last >= kMemory; });
        while (!failures_.empty() && failures_.size() >= capacity_) {
            failures_.erase(std::min_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
        }
        found = failures_.emplace(key, Failures{}).first;
    } else if (now - found->second.last >= kMemory) {
        // The old entry is reused from zero, so this failure counts as the first.
        found->second.count = 0;
    }
    ++found->second.count;
    found->second.last = now;
}

void LoginThrottle::failed(const std::string& name, const std::string& address, Clock::time_point now) {
    count(nameKey(name), now);
    count(addressKey(address), now);
}

void LoginThrottle::succeeded(const std::string& name) { failures_.erase(nameKey(name)); }

}  // namespace zp::web
