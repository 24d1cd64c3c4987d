#pragma once
// Whether a request comes from the gateway's own page. A browser names the
// origin of the page that sends a WebSocket upgrade or a form (Origin: the
// scheme, host and port); a page of another site has another origin, so
// its requests are refused, whatever cookies the browser would add.

#include <string>
#include <string_view>
#include <vector>

namespace zp::web {

// The page's origin as a browser names it, from the Host header of the
// request and whether the connection is TLS: "https://host:port".
std::string ownOrigin(std::string_view host, bool tls);

// True when `origin` is one of `allowed`, or, with none given, the page's
// own origin by the Host header. Scheme and host compare without regard to
// case, a default port (80, 443) may be left out; a missing Origin or
// "null" is never allowed.
bool originAllowed(std::string_view origin, std::string_view host, bool tls, const std::vector<std::string>& allowed);

// An origin in the form it is compared in ("http://host:port", lower case,
// with its port), or empty when it is not an http(s) origin.
std::string normalOrigin(std::string_view origin);

}  // namespace zp::web
