// zpweb: the suite in a browser tab (see gateway.h and the README).

#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <exception>
#include <iostream>

#include "platform/program_start/program_start.h"
#include "web/event_log.h"
#include "web/gateway.h"
#include "web/gateway_options.h"
#include "web/page_files.h"
#include "web/password_hash.h"
#include "web/web_users.h"

namespace {

namespace fs = std::filesystem;
using namespace zp::web;

// Checks what the start depends on, then serves until a signal ends the loop. Returns 2 for
// options that cannot be run with, 1 when the installation, the page directory or the users file
// is unfit, and 0 after a stop. Exceptions from the later steps go on to main.
int run(GatewayOptions options) {
    if (std::string why = whyNotStartable(options); !why.empty()) {
        std::cerr << "zpweb: " << why << "\n";
        return 2;
    }
    std::error_code error;
    // The default "." becomes a full path here, so the messages and the log name the real
    // directory.
    options.installation = fs::absolute(options.installation, error).lexically_normal();
    if (!fs::is_regular_file(options.installation / "ZPD000", error)) {
        std::cerr << "zpweb: " << options.installation.string()
                  << " is not an installation of the suite (no ZPD000); make one with `zpctl init DIR` "
                     "and name it with -C DIR\n";
        return 1;
    }
    if (std::string why = zp::whyNotTrusted(options.installation / "zp0copyr"); !why.empty()) {
        std::cerr << "zpweb: the suite cannot be started from " << options.installation.string() << ": " << why
                  << "\n";
        return 1;
    }
    // A directory given with --page is taken as it is; a file missing from it shows up in
    // PageFiles::load.
    if (options.pageDirectory.empty()) {
        std::optional<fs::path> found = PageFiles::findBeside(zp::ownProgramDirectory());
        if (!found) {
            std::cerr << "zpweb: the page's files are not beside the program (zpweb-page/); name them with --page DIR\n";
            return 1;
        }
        options.pageDirectory = *found;
    }
    // Passwords pass through this process: they never go into a core dump.
    zp::forbidCoreDumps();
    initialiseCrypto();
    ::signal(SIGPIPE, SIG_IGN);

    EventLog log(std::cerr);
    if (options.insecureHttp && !options.tls() && !isLoopbackHost(options.listenHost))
        std::cerr << "zpweb: WARNING: --insecure-http: passwords and the terminal cross the network readable by "
                     "anyone on the way; use --tls-cert and --tls-key\n";
    try {
        // Read here only to report early: an empty list prints a hint and the start goes on, while
        // an exception ends it with 1.
        if (readUsersFile(usersFileOf(options.installation)).empty())
            std::cerr << "zpweb: no users yet: add one with `zpctl web-user -C " << options.installation.string()
                      << " add NAME`\n";
    } catch (const std::exception& problem) {
        std::cerr << "zpweb: " << problem.what() << "\n";
        return 1;
    }

    // One thread runs the loop. io and log are declared before gateway, so they are destroyed
    // after it.
    boost::asio::io_context io(1);
    PageFiles page = PageFiles::load(options.pageDirectory);
    // options is moved into the gateway next, and the log event below still needs its values.
    const GatewayOptions shown = options;
    Gateway gateway(io, std::move(options), std::move(page), log);
    const std::string address = gateway.listen();
    log.event("listening", {{"url", address}, {"installation", shown.installation.string()},
                            {"max-sessions", std::to_string(shown.maxSessions)},
                            {"linger", std::to_string(shown.linger.count())}});

    // SIGHUP ends the program like the other two; it does not reload anything.
    boost::asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
    bool stopping = false;
    // Each async_wait delivers one signal, so the handler has a name by which it can pass itself
    // on again. It captures locals by reference, which holds because run does not return before
    // io.run does.
    std::function<void(const boost::system::error_code&, int)> onSignal = [&](const boost::system::error_code& failed,
                                                                             int) {
        // signals.cancel below completes the pending wait with an error, which must not be taken
        // for a second signal.
        if (failed) return;
        if (stopping) {
            io.stop();  // asked twice: the suites left are killed on the way out
            return;
        }
        stopping = true;
        gateway.stop([&] {
            signals.cancel();
            io.stop();
        });
        // Waits again while the gateway is stopping, so that a second signal can cut this short.
        signals.async_wait(onSignal);
    };
    signals.async_wait(onSignal);
    // The pending signal wait counts as work, so the loop does not run out while no browser is
    // connected.
    io.run();
    log.event("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ParsedCommandLine parsed = parseGatewayCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // A text that was asked for has status 0 and goes to standard output; a usage error goes to
    // standard error.
    if (!parsed.options) {
        (parsed.status == 0 ? std::cout : std::cerr) << parsed.message;
        return parsed.status;
    }
    try {
        return run(std::move(*parsed.options));
    } catch (const std::exception& error) {
        std::cerr << "zpweb: " << error.what() << "\n";
        return 1;
    }
}
