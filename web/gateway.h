#pragma once
// The gateway: the page, logins and the WebSocket of the terminals on one
// address, and the suites of the users who logged in.

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <string>

#include "web/event_log.h"
#include "web/gateway_options.h"
#include "web/page_files.h"

namespace zp::web {

class Gateway {
public:
    Gateway(boost::asio::io_context& io, GatewayOptions options, PageFiles page, EventLog& log);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Binds the address and begins to serve; the address served
    // ("http://127.0.0.1:8080/"). A std::runtime_error when it cannot
    // (address in use, a TLS file that cannot be read).
    std::string listen();

    // Stops taking connections and hangs up every suite, as a lost
    // connection would; `stopped` runs once every suite has ended.
    void stop(std::function<void()> stopped);

    struct Impl;  // the connections, logins and suites (gateway.cpp)

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace zp::web
