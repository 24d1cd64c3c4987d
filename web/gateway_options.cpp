/*
 * Turns the arguments of zpweb into a GatewayOptions, or into a text to print and an exit code,
 * and judges whether the options may be served with. parseGatewayCommandLine walks the arguments
 * once and checks each value on its own with the small parsers above it. whyNotStartable looks at
 * options that depend on each other, which can be judged only after the whole line is read; the
 * parser doesn't call it, so a caller has to run it on the parsed options. Nothing here opens a
 * file or a socket, and no state outlives a call.
 */
#include "web/gateway_options.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>

#include "library/command_line.h"
#include "web/origin_check.h"

namespace zp::web {

namespace {

// The whole text has to be a number from low to high, both included. std::from_chars takes no
// leading space or plus sign, and the check of end refuses a tail, so "80x" fails, as does an
// empty text. A value too large for Number, such as 65536 for a 16-bit port, comes back as an
// error rather than wrapped. out is written only on success, so a default held there survives a
// failure.
template <typename Number>
bool parseNumber(const std::string& text, Number low, Number high, Number& out) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

// Takes 1 to 64 characters. The ranges are compared by hand, so the locale has no say in what
// counts as a letter.
bool validHeaderName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// "HOST:PORT", "[V6]:PORT".
bool parseListen(const std::string& text, std::string& host, std::uint16_t& port) {
    std::string hostPart;
    std::string portPart;
    if (text.starts_with("[")) {
        // For "[::1]:8080" the "]:" is at index 4: the host is the 3 characters from index 1,
        // "::1", and the port starts at index 6. The brackets are not kept in the host.
        const std::size_t close = text.find("]:");
        if (close == std::string::npos) return false;
        hostPart = text.substr(1, close - 1);
        portPart = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // A second colon means an IPv6 address without brackets, where "::1:8080" could not be
        // split reliably into address and port.
        if (colon == std::string::npos || text.find(':') != colon) return false;
        hostPart = text.substr(0, colon);
        portPart = text.substr(colon + 1);
    }
    if (hostPart.empty()) return false;
    // No name but localhost is accepted, since nothing is looked up here; the error_code overload
    // reports a bad address without throwing.
    if (hostPart != "localhost") {
        boost::system::error_code error;
        boost::asio::ip::make_address(hostPart, error);
        if (error) return false;
    }
    // The port comes last because parseNumber writes it directly: a false return leaves both host
    // and port as they were.
    if (!parseNumber<std::uint16_t>(portPart, 0, 65535, port)) return false;
    host = hostPart;
    return true;
}

}  // namespace

// The defaults are spelled out in this text, not read from GatewayOptions, so a changed default or
// limit has to be changed here too.
std::string gatewayUsage() {
    return "usage: zpweb [-C INSTALLATION] [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE]\n"
           "             [--max-sessions N] [--linger SECONDS] [--idle SECONDS] [--insecure-http]\n"
           "             [--trusted-header NAME] [--origin URL]... [--page DIR]\n"
           "\n"
           "The suite in a browser tab. zpweb serves a login page and runs the suite of\n"
           "the installation (its zp0copyr) in a pseudo-terminal of its own for each user\n"
           "who logs in. Users are added with `zpctl web-user add NAME` in the installation.\n"
           "\n"
           "  -C INSTALLATION       the installation (default: the current directory)\n"
           "  --listen ADDR:PORT    where to listen (default 127.0.0.1:8080; port 0: any free one)\n"
           "  --tls-cert FILE, --tls-key FILE\n"
           "                        serve HTTPS with this certificate chain and key (PEM);\n"
           "                        needed for an address other than loopback\n"
           "  --insecure-http       allow plain HTTP on an address other than loopback\n"
           "                        (passwords then cross the network readable)\n"
           "  --max-sessions N      suites running at once (default 32)\n"
           "  --linger SECONDS      how long a suite whose tab went away waits to be\n"
           "                        reattached before it is hung up (default 600)\n"
           "  --idle SECONDS        a login unused that long ends (default 1800)\n"
           "  --trusted-header NAME take the user a reverse proxy on loopback names in this\n"
           "                        header instead of a login\n"
           "  --origin URL          the page's origin as the browser sees it (behind a\n"
           "                        proxy); the default is the Host the request names\n"
           "  --page DIR            the page's files (default: beside the program)\n"
           "  --help, --version\n";
}

// Decides whether plain HTTP is allowed without --insecure-http. A text that is neither localhost
// nor an address counts as not loopback, the stricter answer.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
    if (error) return false;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

// Returns options with code 0, or no options with a text and a code: 0 for help and version, 2 for
// a mistake. The first argument that settles the result ends the walk, so a mistake before --help
// wins over it. A repeated option overwrites the earlier value, except --origin, which collects.
ParsedCommandLine parseGatewayCommandLine(const std::vector<std::string>& args) {
    GatewayOptions options;
    const auto wrong = [](const std::string& why) {
        return ParsedCommandLine{std::nullopt, "zpweb: " + why + "\n" + gatewayUsage(), 2};
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return {std::nullopt, gatewayUsage(), 0};
        if (arg == "--version")
            return {std::nullopt, versionLine({"zpweb", "", "", CommandLineProgram::Role::startedBySuite}), 0};
        if (arg == "--insecure-http") {
            options.insecureHttp = true;
            continue;
        }
        // This list and the chain of branches below have to match: a name only in the list would
        // have its value swallowed without effect, and one only in the chain would be refused as
        // unknown.
        static const char* const withValue[] = {"-C", "--listen", "--tls-cert", "--tls-key", "--max-sessions",
                                                "--linger", "--idle", "--trusted-header", "--origin", "--page"};
        bool known = false;
        for (const char* name : withValue) known = known || arg == name;
        if (!known) return wrong("unknown argument \"" + arg + "\"");
        if (i + 1 >= args.size()) return wrong(arg + " needs a value");
        // Steps over the value, whatever it looks like: "--page --help" takes "--help" as the
        // directory.
        const std::string& value = args[++i];
        if (arg == "-C") {
            options.installation = value;
        } else if (arg == "--listen") {
            if (!parseListen(value, options.listenHost, options.listenPort))
                return wrong("--listen takes ADDRESS:PORT (127.0.0.1:8080, [::1]:8080), not \"" + value + "\"");
        } else if (arg == "--tls-cert") {
            options.tlsCertificate = value;
        } else if (arg == "--tls-key") {
            options.tlsKey = value;
        } else if (arg == "--max-sessions") {
            if (!parseNumber<std::size_t>(value, 1, 10000, options.maxSessions))
                return wrong("--max-sessions takes a number from 1 to 10000");
        } else if (arg == "--linger" || arg == "--idle") {
            long seconds = 0;
            // A linger of 0 is allowed, but an idle time has to be at least one second. The upper
            // limit is a week, the 604800 in the message.
            const long least = arg == "--idle" ? 1 : 0;
            if (!parseNumber<long>(value, least, 7 * 24 * 3600, seconds))
                return wrong(arg + " takes a number of seconds from " + std::to_string(least) + " to 604800");
            (arg == "--linger" ? options.linger : options.idle) = std::chrono::seconds(seconds);
        } else if (arg == "--trusted-header") {
            if (!validHeaderName(value)) return wrong("--trusted-header takes a header name (letters, digits, -)");
            options.trustedHeader = value;
        } else if (arg == "--origin") {
            // normalOrigin serves only as a test here; the origin is stored as typed.
            if (normalOrigin(value).empty())
                return wrong("--origin takes an origin such as https://zp.example.com, not \"" + value + "\"");
            options.origins.push_back(value);
        } else if (arg == "--page") {
            options.pageDirectory = value;
        }
    }
    return {options, {}, 0};
}

// An empty result means the options can be used together; otherwise it is the reason to show.
std::string whyNotStartable(const GatewayOptions& options) {
    // True when exactly one of the two is given. Checked first, so a lone certificate gets this
    // message and not the one about loopback.
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        return "--tls-cert and --tls-key go together";
    if (!options.tls() && !options.insecureHttp && !isLoopbackHost(options.listenHost))
        return "an address other than loopback needs TLS (--tls-cert FILE --tls-key FILE), so that passwords "
               "never cross the network in the clear; --insecure-http allows it anyway";
    return {};
}

}  // namespace zp::web
