/*
 * Keeps one map entry for each user with a running suite and decides from it what a new client
 * gets. An entry whose client is 0 runs unseen but still counts towards the limit. admit only
 * reads; the caller reports what it then did through started, attached, detached and ended, and
 * later decisions rest on those reports.
 */
#include "web/session_rules.h"

namespace zp::web {

SessionRules::Admission SessionRules::admit(const std::string& user) const {
    auto found = sessions_.find(user);
    // The limit holds back only users without an entry: with a maximum of 2 and two entries, a
    // third user gets full, while either of the two can still come back.
    if (found == sessions_.end())
        return {sessions_.size() >= maxSessions_ ? Outcome::full : Outcome::start, 0};
    if (found->second.client == 0) return {Outcome::reattach, 0};
    return {Outcome::takeOver, found->second.client};
}

bool SessionRules::mayLogIn(const std::string& user) const { return admit(user).outcome != Outcome::full; }

void SessionRules::started(const std::string& user, ClientId client) { sessions_[user] = Session{client, {}}; }

void SessionRules::attached(const std::string& user, ClientId client) {
    auto found = sessions_.find(user);
    if (found != sessions_.end()) found->second.client = client;
}

std::optional<SessionRules::Clock::time_point> SessionRules::detached(const std::string& user, ClientId client,
                                                                    Clock::time_point now) {
    auto found = sessions_.find(user);
    // The late goodbye of a replaced tab must not detach its successor: once client 7 has taken
    // over from 5, a call for 5 changes nothing.
    if (found == sessions_.end() || client == 0 || found->second.client != client) return std::nullopt;
    found->second.client = 0;
    found->second.detachedAt = now;
    return now + linger_;
}

bool SessionRules::lingerOver(const std::string& user, Clock::time_point now) const {
    auto found = sessions_.find(user);
    // detachedAt counts only while the client is 0, because attached leaves the old time in place.
    return found != sessions_.end() && found->second.client == 0 && now - found->second.detachedAt >= linger_;
}

void SessionRules::ended(const std::string& user) { sessions_.erase(user); }

SessionRules::ClientId SessionRules::clientOf(const std::string& user) const {
    auto found = sessions_.find(user);
    return found == sessions_.end() ? 0 : found->second.client;
}

}  // namespace zp::web
