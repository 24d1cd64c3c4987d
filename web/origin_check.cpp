/*
 * Decides whether a request's origin is acceptable by bringing both sides to one text form and
 * comparing them for equality. normalOrigin does the parsing and returns an empty string for text
 * it rejects; originAllowed takes an empty result on either side as no match.
 */
#include "web/origin_check.h"

#include <algorithm>
#include <cctype>

namespace zp::web {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, so the characters go in as unsigned char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// At most five digits keep std::stoi in normalOrigin from overflowing.
bool allDigits(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string ownOrigin(std::string_view host, bool tls) { return (tls ? "https://" : "http://") + std::string(host); }

std::string normalOrigin(std::string_view origin) {
    std::string text = lower(origin);
    std::string scheme;
    if (text.starts_with("http://")) {
        scheme = "http";
    } else if (text.starts_with("https://")) {
        scheme = "https";
    } else {
        return {};
    }
    std::string authority = text.substr(scheme.size() + 3);
    if (authority.empty() || authority.find_first_of("/?#@ \t") != std::string::npos) return {};
    // The port follows the last colon, unless it is inside an IPv6 address.
    std::string host = authority;
    std::string port = scheme == "https" ? "443" : "80";
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    // "[::1]:8080" splits into "[::1]" and "8080"; in "[::1]" the last colon lies before the
    // bracket, so the default port stays.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!allDigits(port)) return {};
        // Going through a number drops leading zeros: "0443" becomes "443".
        port = std::to_string(std::stoi(port));
    }
    if (host.empty()) return {};
    return scheme + "://" + host + ":" + port;
}

bool originAllowed(std::string_view origin, std::string_view host, bool tls, const std::vector<std::string>& allowed) {
    const std::string given = normalOrigin(origin);
    if (given.empty()) return false;
    // A configured list replaces the comparison with the Host header, so the page's own origin
    // must then be listed too.
    if (allowed.empty()) {
        const std::string own = normalOrigin(ownOrigin(host, tls));
        return !own.empty() && given == own;
    }
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& one) {
        const std::string normal = normalOrigin(one);
        return !normal.empty() && normal == given;
    });
}

}  // namespace zp::web
