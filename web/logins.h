#pragma once
// The logins of the gateway: each is a random token in a cookie of the
// browser, naming a user, that ends with logout or after a time without use.
// The server keeps only a digest of each token.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zp::web {

using Clock = std::chrono::steady_clock;

// The session cookie: its name (with the __Host- prefix, which binds it to
// this host, when it is Secure) and the Set-Cookie headers.
std::string sessionCookieName(bool secure);
// HttpOnly, SameSite=Strict, Path=/, Secure under TLS; no lifetime, so that
// the browser forgets it when it closes.
std::string sessionCookieHeader(std::string_view token, bool secure);
// The header that makes the browser drop the cookie.
std::string expiredCookieHeader(bool secure);
// The token of the cookie of that name in a Cookie request header; nothing
// when it is missing or is not 64 hexadecimal digits.
std::optional<std::string> sessionTokenOf(std::string_view cookieHeader, bool secure);

class LoginTable {
public:
    // `idle`: a login unused that long has ended. At most `capacity` logins
    // are kept; past that the one unused longest goes.
    LoginTable(Clock::duration idle, std::size_t capacity = 4096);

    struct Holder {
        std::string user;
        std::string credential;  // what the user logged in with (a digest of the password hash)
    };

    // A new login of the user; its token, which only the browser keeps.
    // `credential` names the password it was made with, so that a login
    // made before the password changed or the user was removed can be told.
    std::string begin(const std::string& user, const std::string& credential, Clock::time_point now);
    // Who holds a login that has not ended; its use counts as activity.
    std::optional<Holder> use(std::string_view token, Clock::time_point now);
    // Ends one login (logout).
    void end(std::string_view token);
    // Ends every login of a user.
    void endAllOf(std::string_view user);
    std::size_t size() const { return logins_.size(); }

private:
    struct Login {
        Holder holder;
        Clock::time_point lastUse;
    };
    void dropEnded(Clock::time_point now);

    Clock::duration idle_;
    std::size_t capacity_;
    std::unordered_map<std::string, Login> logins_;  // by token digest
};

}  // namespace zp::web
