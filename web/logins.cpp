/*
 * Builds and reads the session cookie and keeps the table of logins. begin hands out a fresh token
 * and stores its holder under the token's digest; use and end digest the token they are given to
 * find the entry again. Logins past the idle time leave when begin sweeps or when use meets them,
 * so size may still count some that have ended.
 */
#include "web/logins.h"

#include <algorithm>

#include "web/password_hash.h"

namespace zp::web {

namespace {

bool isToken(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Browsers accept the __Host- prefix only with Secure, Path=/ and no Domain, so the name and the
// attributes must be built with the same flag.
std::string attributes(bool secure) { return std::string("; Path=/; HttpOnly; SameSite=Strict") + (secure ? "; Secure" : ""); }

}  // namespace

std::string sessionCookieName(bool secure) { return secure ? "__Host-zpweb" : "zpweb"; }

std::string sessionCookieHeader(std::string_view token, bool secure) {
    return sessionCookieName(secure) + "=" + std::string(token) + attributes(secure);
}

// A browser replaces a cookie only when name and path match, hence the same attributes as when it
// was set.
std::string expiredCookieHeader(bool secure) { return sessionCookieName(secure) + "=" + attributes(secure) + "; Max-Age=0"; }

std::optional<std::string> sessionTokenOf(std::string_view header, bool secure) {
    const std::string name = sessionCookieName(secure);
    while (!header.empty()) {
        const std::size_t end = std::min(header.find(';'), header.size());
        std::string_view pair = trimmed(header.substr(0, end));
        // The last pair has no ';', so end equals the size and end + 1 would run past the view.
        header.remove_prefix(std::min(end + 1, header.size()));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || trimmed(pair.substr(0, equals)) != name) continue;
        std::string_view value = trimmed(pair.substr(equals + 1));
        // A value of the wrong form does not end the search; a later pair of the same name may
        // still fit.
        if (isToken(value)) return std::string(value);
    }
    return std::nullopt;
}

// With a capacity of 0 the loop in begin would go on over an empty table and erase end(), so at
// least 1 is kept.
LoginTable::LoginTable(Clock::duration idle, std::size_t capacity) : idle_(idle), capacity_(std::max<std::size_t>(capacity, 1)) {}

void LoginTable::dropEnded(Clock::time_point now) {
    std::erase_if(logins_, [&](const auto& entry) { return now - entry.second.lastUse >= idle_; });
}

std::string LoginTable::begin(const std::string& user, const std::string& credential, Clock::time_point now) {
    dropEnded(now);
    while (logins_.size() >= capacity_) {
        auto oldest = std::min_element(logins_.begin(), logins_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        logins_.erase(oldest);
    }
    std::string token = randomToken();
    logins_[tokenDigest(token)] = Login{Holder{user, credential}, now};
    return token;
}

std::optional<LoginTable::Holder> LoginTable::use(std::string_view token, Clock::time_point now) {
    auto found = logins_.find(tokenDigest(token));
    if (found == logins_.end()) return std::nullopt;
    // begin may not have swept since this login ran out, so the limit is tested here too; at
    // exactly idle_ it has ended.
    if (now - found->second.lastUse >= idle_) {
        logins_.erase(found);
        return std::nullopt;
    }
    found->second.lastUse = now;
    return found->second.holder;
}

void LoginTable::end(std::string_view token) { logins_.erase(tokenDigest(token)); }

void LoginTable::endAllOf(std::string_view user) {
    std::erase_if(logins_, [&](const auto& entry) { return entry.second.holder.user == user; });
}

}  // namespace zp::web
