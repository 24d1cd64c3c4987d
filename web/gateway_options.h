#pragma once
// The command line of zpweb.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zp::web {

struct GatewayOptions {
    std::filesystem::path installation = ".";
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = 8080;
    std::filesystem::path tlsCertificate;
    std::filesystem::path tlsKey;
    bool insecureHttp = false;
    std::size_t maxSessions = 32;
    std::chrono::seconds linger{600};
    std::chrono::seconds idle{1800};
    std::string trustedHeader;
    std::vector<std::string> origins;
    std::filesystem::path pageDirectory;  // empty: found beside the program

    bool tls() const { return !tlsCertificate.empty(); }
};

// What the command line asks for: options to run with, or a text to print
// (help, version) and the exit status, or a usage error.
struct ParsedCommandLine {
    std::optional<GatewayOptions> options;
    std::string message;  // --help, --version, or what is wrong
    int status = 0;
};

ParsedCommandLine parseGatewayCommandLine(const std::vector<std::string>& args);

std::string gatewayUsage();

// Whether a listening address is a loopback one (127.0.0.0/8, ::1, "localhost").
bool isLoopbackHost(const std::string& host);

// Why the options cannot be run with (a non-loopback address without TLS
// and without --insecure-http, half a TLS pair); empty when they can.
std::string whyNotStartable(const GatewayOptions& options);

}  // namespace zp::web
