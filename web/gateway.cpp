#include "web/gateway.h"

#include <sodium.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <optional>

#include "platform/program_start/program_start.h"
#include "web/logins.h"
#include "web/login_throttle.h"
#include "web/origin_check.h"
#include "web/password_hash.h"
#include "web/password_checker.h"
#include "web/session_rules.h"
#include "web/suite_process.h"
#include "web/suite_session.h"
#include "web/web_users.h"

namespace zp::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t kMostConnections = 512;
constexpr std::size_t kLargestRequestBody = 16 * 1024;
constexpr std::size_t kLargestMessage = 64 * 1024;
constexpr auto kRequestPatience = 30s;
// A WebSocket with nothing on it is pinged after half of this, and closed
// when the ping is not answered in the other half: a lost connection is
// noticed in a minute, and an idle one costs a wake-up every 30 s.
constexpr auto kSocketIdle = 60s;
// A login that is used keeps its time; counted at most this often.
constexpr auto kLoginTouch = 60s;
constexpr std::size_t kPasswordWorkers = 2;
constexpr std::size_t kPasswordQueue = 64;

const char* const kPageSecurity =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

std::string peerOf(const tcp::socket& socket, bool& loopback) {
    error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    loopback = false;
    if (error) return "?";
    asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    loopback = address.is_loopback();
    return address.to_string();
}

// A number of the query ("cols=80&rows=25"), kept within its bounds.
int queryNumber(std::string_view target, std::string_view name, int fallback, int low, int high) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return fallback;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        std::string_view pair = query.substr(0, amp);
        query.remove_prefix(std::min(amp + 1, query.size()));
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            int value = 0;
            std::string_view digits = pair.substr(name.size() + 1);
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc() && end == digits.data() + digits.size()) return std::clamp(value, low, high);
        }
    }
    return fallback;
}

std::string pathOf(std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

std::string statusText(int status) {
    if (WIFEXITED(status)) return "exit:" + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal:") + (sigabbrev_np(WTERMSIG(status)) ? sigabbrev_np(WTERMSIG(status)) : "?");
    return "?";
}

void wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
}

}  // namespace

struct Gateway::Impl : std::enable_shared_from_this<Gateway::Impl> {
    asio::io_context& io;
    GatewayOptions options;
    PageFiles page;
    EventLog& log;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    LoginTable logins;
    LoginThrottle throttle;
    SessionRules rules;
    PasswordChecker checker;
    std::filesystem::path usersFile;
    std::filesystem::path program;
    std::map<std::string, std::shared_ptr<SuiteSession>> sessions;
    std::size_t connections = 0;
    std::uint64_t nextClient = 1;
    bool stopping = false;
    std::function<void()> stopped;

    Impl(asio::io_context& io, GatewayOptions givenOptions, PageFiles givenPage, EventLog& givenLog)
        : io(io),
          options(std::move(givenOptions)),
          page(std::move(givenPage)),
          log(givenLog),
          acceptor(io),
          logins(options.idle),
          rules(options.maxSessions, options.linger),
          checker(kPasswordWorkers, kPasswordQueue),
          usersFile(usersFileOf(options.installation)),
          program(options.installation / "zp0copyr") {}

    // ---- connections

    std::string listen();
    void accept();

    // Counts a connection for as long as it lives.
    struct ConnectionCount {
        std::shared_ptr<Impl> gateway;
        explicit ConnectionCount(std::shared_ptr<Impl> g) : gateway(std::move(g)) { ++gateway->connections; }
        ~ConnectionCount() { --gateway->connections; }
        ConnectionCount(const ConnectionCount&) = delete;
        ConnectionCount& operator=(const ConnectionCount&) = delete;
    };

    // ---- who asks

    struct Identity {
        std::string user;
        std::string token;  // empty for a user named by the trusted header
    };
    std::optional<Identity> identify(const Request& request, bool peerLoopback) {
        if (!options.trustedHeader.empty() && peerLoopback) {
            auto header = request.find(options.trustedHeader);
            if (header != request.end()) {
                const std::string name(header->value());
                if (validUserName(name)) return Identity{name, {}};
                return std::nullopt;
            }
        }
        auto cookie = request.find(http::field::cookie);
        if (cookie == request.end()) return std::nullopt;
        std::optional<std::string> token = sessionTokenOf(cookie->value(), options.tls());
        if (!token) return std::nullopt;
        std::optional<LoginTable::Holder> holder = logins.use(*token, Clock::now());
        if (!holder) return std::nullopt;
        // A user removed, or whose password changed, since the login is logged out.
        std::optional<WebUser> user;
        try {
            user = findUser(usersFile, holder->user);
        } catch (const std::exception&) {
        }
        if (!user || !equalInConstantTime(tokenDigest(user->hash), holder->credential)) {
            logins.end(*token);
            return std::nullopt;
        }
        return Identity{holder->user, *token};
    }

    bool sameOrigin(const Request& request, bool required) {
        auto origin = request.find(http::field::origin);
        if (origin == request.end()) return !required;
        auto host = request.find(http::field::host);
        const std::string hostText = host == request.end() ? std::string() : std::string(host->value());
        return originAllowed(origin->value(), hostText, options.tls(), options.origins);
    }

    // ---- responses

    Response reply(const Request& request, http::status status, std::string body,
                   const char* contentType = "application/json") {
        Response response{status, request.version()};
        response.set(http::field::server, "zpweb");
        response.set(http::field::content_type, contentType);
        response.set(http::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("Referrer-Policy", "no-referrer");
        response.set("X-Frame-Options", "DENY");
        response.set("Content-Security-Policy", kPageSecurity);
        if (options.tls()) response.set("Strict-Transport-Security", "max-age=31536000");
        response.keep_alive(request.keep_alive());
        response.body() = std::move(body);
        response.prepare_payload();
        return response;
    }
    Response error(const Request& request, http::status status, const std::string& message) {
        return reply(request, status, json{{"error", message}}.dump());
    }

    // The answer to a plain HTTP request; a login answers later, through `send`.
    void route(Request& request, const std::string& peer, bool peerLoopback, std::function<void(Response)> send);
    void logIn(Request& request, const std::string& peer, std::function<void(Response)> send);
    void loggedIn(const Request& request, const std::string& name, const std::string& peer, PasswordVerdict verdict,
                  const std::function<void(Response)>& send);

    // ---- terminals

    void clientReady(const std::shared_ptr<TerminalClient>& client, const std::string& user, int rows, int columns);
    void clientGone(const std::string& user, std::uint64_t client);
    void input(const std::string& user, std::uint64_t client, std::string bytes, std::function<void()> taken) {
        auto found = sessions.find(user);
        if (found == sessions.end() || rules.clientOf(user) != client) {
            taken();  // a tab that was let go: its keys go nowhere
            return;
        }
        found->second->input(std::move(bytes), std::move(taken));
    }
    void resize(const std::string& user, std::uint64_t client, int rows, int columns) {
        auto found = sessions.find(user);
        if (found != sessions.end() && rules.clientOf(user) == client) found->second->resize(rows, columns);
    }
    void touchLogin(const std::string& token) {
        if (!token.empty()) logins.use(token, Clock::now());
    }
    void sessionEnded(SuiteSession& session, int status);
    void hangUpSession(const std::string& user, const char* reason);
    void stop(std::function<void()> whenStopped);
    void finishStop();
};

// ---------------------------------------------------------------- WebSocket

template <class Stream>
class TerminalSocket : public TerminalClient, public std::enable_shared_from_this<TerminalSocket<Stream>> {
public:
    TerminalSocket(std::shared_ptr<Gateway::Impl> gateway, Stream stream, std::string user, std::string token,
                   std::string peer, std::uint64_t id, int rows, int columns)
        : gateway_(gateway),
          count_(gateway),
          socket_(std::move(stream)),
          user_(std::move(user)),
          token_(std::move(token)),
          peer_(std::move(peer)),
          id_(id),
          rows_(rows),
          columns_(columns),
          lastTouch_(Clock::now()) {}

    ~TerminalSocket() override { wipe(token_); }

    std::uint64_t id() const override { return id_; }

    void accept(Request request) {
        beast::get_lowest_layer(socket_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = kRequestPatience;
        timeouts.idle_timeout = kSocketIdle;
        timeouts.keep_alive_pings = true;
        socket_.set_option(timeouts);
        socket_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, "zpweb"); }));
        socket_.read_message_max(kLargestMessage);
        socket_.auto_fragment(false);
        socket_.async_accept(request, [self = this->shared_from_this()](error_code error) {
            if (error) return self->finish();
            self->gateway_->clientReady(self, self->user_, self->rows_, self->columns_);
            self->read();
        });
    }

    void sendOutput(std::string_view bytes, std::function<void()> taken) override {
        if (closed_ || closing_) {
            taken();
            return;
        }
        queue_.push_back(Outgoing{true, std::string(bytes), std::move(taken)});
        pump();
    }

    void letGo(std::string notice) override {
        if (closed_ || closing_) return;
        queue_.push_back(Outgoing{false, std::move(notice), nullptr});
        closing_ = true;
        pump();
    }

private:
    struct Outgoing {
        bool binary;
        std::string bytes;
        std::function<void()> taken;
    };

    void read() {
        socket_.async_read(incoming_, [self = this->shared_from_this()](error_code error, std::size_t) {
            if (error) return self->finish();
            self->received();
        });
    }

    void received() {
        std::string message = beast::buffers_to_string(incoming_.data());
        incoming_.consume(incoming_.size());
        if (Clock::now() - lastTouch_ >= kLoginTouch) {
            lastTouch_ = Clock::now();
            gateway_->touchLogin(token_);
        }
        if (closing_) return read();
        if (socket_.got_binary()) {
            // The next message is read once these keys are in the pty.
            gateway_->input(user_, id_, std::move(message), [self = this->shared_from_this()] { self->read(); });
            return;
        }
        const json control = json::parse(message, nullptr, false);
        if (control.is_object() && control.value("type", "") == "resize") {
            const int columns = std::clamp(control.value("cols", 80), 20, 500);
            const int rows = std::clamp(control.value("rows", 25), 5, 200);
            gateway_->resize(user_, id_, rows, columns);
        }
        read();
    }

    void pump() {
        if (writing_ || closed_) return;
        if (queue_.empty()) {
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                socket_.async_close(websocket::close_code::normal,
                                    [self = this->shared_from_this()](error_code) { self->finish(); });
            }
            return;
        }
        writing_ = true;
        socket_.binary(queue_.front().binary);
        socket_.async_write(asio::buffer(queue_.front().bytes),
                            [self = this->shared_from_this()](error_code error, std::size_t) {
                                self->writing_ = false;
                                std::function<void()> taken = std::move(self->queue_.front().taken);
                                self->queue_.pop_front();
                                if (taken) taken();
                                if (error || self->closed_) {
                                    self->finish();
                                    self->dropQueue();
                                    return;
                                }
                                self->pump();
                            });
    }

    // Whatever still waits to be sent is let go, so that the suite's output goes on.
    void dropQueue() {
        std::deque<Outgoing> left = std::move(queue_);
        queue_.clear();
        for (Outgoing& item : left)
            if (item.taken) item.taken();
    }

    // The connection has ended.
    void finish() {
        if (closed_) return;
        closed_ = true;
        if (!writing_) dropQueue();
        error_code ignored;
        beast::get_lowest_layer(socket_).socket().close(ignored);
        gateway_->clientGone(user_, id_);
    }

    std::shared_ptr<Gateway::Impl> gateway_;
    Gateway::Impl::ConnectionCount count_;
    websocket::stream<Stream> socket_;
    beast::flat_buffer incoming_;
    std::deque<Outgoing> queue_;
    std::string user_;
    std::string token_;
    std::string peer_;
    std::uint64_t id_;
    int rows_;
    int columns_;
    Clock::time_point lastTouch_;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool closed_ = false;
};

// ---------------------------------------------------------------- HTTP

template <class Stream>
class HttpConnection : public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(std::shared_ptr<Gateway::Impl> gateway, Stream stream)
        : gateway_(gateway), count_(gateway), stream_(std::move(stream)) {
        peer_ = peerOf(beast::get_lowest_layer(stream_).socket(), peerLoopback_);
    }

    void start() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            beast::get_lowest_layer(stream_).expires_after(kRequestPatience);
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code error) {
                if (error) return;
                self->readRequest();
            });
        } else {
            readRequest();
        }
    }

private:
    void readRequest() {
        parser_.emplace();
        parser_->body_limit(kLargestRequestBody);
        parser_->header_limit(16 * 1024);
        beast::get_lowest_layer(stream_).expires_after(kRequestPatience);
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code error, std::size_t) {
            if (error) return self->close();
            self->handle(self->parser_->release());
        });
    }

    void handle(Request request) {
        if (websocket::is_upgrade(request)) return upgrade(std::move(request));
        auto self = this->shared_from_this();
        auto request_ = std::make_shared<Request>(std::move(request));
        gateway_->route(*request_, peer_, peerLoopback_, [self, request_](Response response) {
            wipe(request_->body());
            self->send(std::move(response));
        });
    }

    void send(Response response) {
        auto shared = std::make_shared<Response>(std::move(response));
        beast::get_lowest_layer(stream_).expires_after(kRequestPatience);
        http::async_write(stream_, *shared, [self = this->shared_from_this(), shared](error_code error, std::size_t) {
            if (error || !shared->keep_alive()) return self->close();
            self->readRequest();
        });
    }

    void upgrade(Request request) {
        Gateway::Impl& g = *gateway_;
        const auto refuse = [&](http::status status, const char* reason, const std::string& message) {
            g.log.event("websocket-refused", {{"reason", reason}, {"from", peer_}});
            send(g.error(request, status, message));
        };
        if (pathOf(request.target()) != "/ws") return refuse(http::status::not_found, "no-such-path", "No such page.");
        if (!g.sameOrigin(request, true))
            return refuse(http::status::forbidden, "origin", "This page may not open the terminal.");
        std::optional<Gateway::Impl::Identity> identity = g.identify(request, peerLoopback_);
        if (!identity) return refuse(http::status::forbidden, "no-session", "Log in first.");
        if (g.stopping) return refuse(http::status::service_unavailable, "stopping", "The server is stopping.");
        const int columns = queryNumber(request.target(), "cols", 80, 20, 500);
        const int rows = queryNumber(request.target(), "rows", 25, 5, 200);
        auto socket = std::make_shared<TerminalSocket<Stream>>(gateway_, std::move(stream_), identity->user,
                                                               identity->token, peer_, g.nextClient++, rows, columns);
        socket->accept(std::move(request));
    }

    void close() {
        error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
        beast::get_lowest_layer(stream_).close();
    }

    std::shared_ptr<Gateway::Impl> gateway_;
    Gateway::Impl::ConnectionCount count_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string peer_;
    bool peerLoopback_ = false;
};

// ---------------------------------------------------------------- the gateway

std::string Gateway::Impl::listen() {
    if (options.tls()) {
        tls.emplace(ssl::context::tls_server);
        tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        error_code error;
        tls->use_certificate_chain_file(options.tlsCertificate.string(), error);
        if (error)
            throw std::runtime_error("the TLS certificate " + options.tlsCertificate.string() +
                                     " cannot be used: " + error.message());
        tls->use_private_key_file(options.tlsKey.string(), ssl::context::pem, error);
        if (error)
            throw std::runtime_error("the TLS key " + options.tlsKey.string() + " cannot be used: " + error.message());
    }
    const std::string host = options.listenHost == "localhost" ? "127.0.0.1" : options.listenHost;
    const tcp::endpoint endpoint(asio::ip::make_address(host), options.listenPort);
    error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + options.listenHost + ":" + std::to_string(options.listenPort) +
                                 ": " + error.message());
    accept();
    const tcp::endpoint bound = acceptor.local_endpoint();
    const std::string shownHost = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                          : bound.address().to_string();
    return std::string(options.tls() ? "https://" : "http://") + shownHost + ":" + std::to_string(bound.port()) + "/";
}

void Gateway::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](error_code error, tcp::socket socket) {
        if (error) {
            if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
            return self->accept();
        }
        if (self->stopping || self->connections >= kMostConnections) {
            error_code ignored;
            socket.close(ignored);
        } else if (self->tls) {
            std::make_shared<HttpConnection<TlsStream>>(self, TlsStream(PlainStream(std::move(socket)), *self->tls))
                ->start();
        } else {
            std::make_shared<HttpConnection<PlainStream>>(self, PlainStream(std::move(socket)))->start();
        }
        self->accept();
    });
}

void Gateway::Impl::route(Request& request, const std::string& peer, bool peerLoopback,
                          std::function<void(Response)> send) {
    const std::string path = pathOf(request.target());
    if (request.method() == http::verb::get) {
        if (path == "/session") {
            std::optional<Identity> identity = identify(request, peerLoopback);
            if (!identity) return send(error(request, http::status::unauthorized, "Not logged in."));
            return send(reply(request, http::status::ok,
                              json{{"user", identity->user},
                                   {"trusted", identity->token.empty()},
                                   {"linger", options.linger.count()}}
                                  .dump()));
        }
        if (const PageFile* file = page.find(std::string(request.target())))
            return send(reply(request, http::status::ok, file->bytes, file->contentType.c_str()));
        return send(error(request, http::status::not_found, "No such page."));
    }
    if (request.method() != http::verb::post)
        return send(error(request, http::status::method_not_allowed, "Not allowed."));
    // Forms of other sites are refused (their Origin is theirs; browsers always send it with a POST).
    if (!sameOrigin(request, false)) {
        log.event("request-refused", {{"reason", "origin"}, {"path", path}, {"from", peer}});
        return send(error(request, http::status::forbidden, "This page may not do that."));
    }
    if (path == "/login") return logIn(request, peer, std::move(send));
    if (path == "/logout") {
        std::optional<Identity> identity = identify(request, peerLoopback);
        Response response = reply(request, http::status::ok, "{}");
        response.set(http::field::set_cookie, expiredCookieHeader(options.tls()));
        if (identity) {
            if (!identity->token.empty()) logins.end(identity->token);
            log.event("logout", {{"user", identity->user}, {"from", peer}});
            hangUpSession(identity->user, "logout");
        }
        return send(std::move(response));
    }
    return send(error(request, http::status::not_found, "No such page."));
}

void Gateway::Impl::logIn(Request& request, const std::string& peer, std::function<void(Response)> send) {
    const auto refused = [&](const char* reason, const std::string& name) {
        log.event("login-refused", {{"reason", reason}, {"user", name}, {"from", peer}});
    };
    auto type = request.find(http::field::content_type);
    if (type == request.end() || !type->value().starts_with("application/json"))
        return send(error(request, http::status::unsupported_media_type, "The login is sent as JSON."));
    json body = json::parse(request.body(), nullptr, false);
    wipe(request.body());
    if (!body.is_object() || !body.contains("user") || !body.contains("password") || !body["user"].is_string() ||
        !body["password"].is_string())
        return send(error(request, http::status::bad_request, "A login needs a name and a password."));
    const std::string name = body["user"].get<std::string>();
    std::string password = body["password"].get<std::string>();
    wipe(body["password"].get_ref<std::string&>());
    const std::string shownName = validUserName(name) ? name : "-";
    // What is counted of a name no user has is cut, so that junk names cannot fill memory.
    const std::string throttleName = name.substr(0, 64);
    if (stopping) {
        wipe(password);
        return send(error(request, http::status::service_unavailable, "The server is stopping."));
    }
    if (std::optional<Clock::duration> wait = throttle.waitBefore(throttleName, peer, Clock::now())) {
        wipe(password);
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(*wait).count();
        refused("slowed-down", shownName);
        Response response = error(request, http::status::too_many_requests,
                                  "Too many failed logins: try again in " + std::to_string(seconds) + " s.");
        response.set(http::field::retry_after, std::to_string(seconds));
        return send(std::move(response));
    }
    if (validUserName(name) && !rules.mayLogIn(name)) {
        wipe(password);
        log.event("server-full", {{"user", name}, {"sessions", std::to_string(rules.size())}, {"from", peer}});
        return send(error(request, http::status::service_unavailable,
                          "The server is full: " + std::to_string(rules.maxSessions()) +
                              " sessions are running. Try again later."));
    }
    auto self = shared_from_this();
    auto kept = std::make_shared<Request>();
    kept->version(request.version());
    kept->keep_alive(request.keep_alive());
    const bool queued = checker.check(usersFile, name, std::move(password),
                                      [self, kept, name, peer, send](PasswordVerdict verdict) {
                                          asio::post(self->io, [self, kept, name, peer, send, verdict] {
                                              self->loggedIn(*kept, name, peer, verdict, send);
                                          });
                                      });
    if (!queued) {
        refused("busy", shownName);
        send(error(request, http::status::service_unavailable, "Too many logins at once: try again in a moment."));
    }
}

void Gateway::Impl::loggedIn(const Request& request, const std::string& name, const std::string& peer,
                             PasswordVerdict verdict, const std::function<void(Response)>& send) {
    switch (verdict.kind) {
        case PasswordVerdict::Kind::accepted: {
            throttle.succeeded(name);
            std::string token = logins.begin(name, verdict.credential, Clock::now());
            Response response = reply(request, http::status::ok, json{{"user", name}}.dump());
            response.set(http::field::set_cookie, sessionCookieHeader(token, options.tls()));
            wipe(token);
            log.event("login-ok", {{"user", name}, {"from", peer}});
            return send(std::move(response));
        }
        case PasswordVerdict::Kind::usersFileUnusable:
            log.event("login-refused", {{"reason", "users-file-unusable"}, {"from", peer}});
            std::cerr << "zpweb: " << verdict.detail << "\n";
            return send(error(request, http::status::internal_server_error,
                              "The server's users file cannot be used; its log tells why."));
        case PasswordVerdict::Kind::wrongPassword:
        case PasswordVerdict::Kind::unknownUser:
            throttle.failed(name.substr(0, 64), peer, Clock::now());
            // A name no user has may be a password typed in the wrong field: it is not logged.
            log.event("login-refused",
                      {{"reason", verdict.kind == PasswordVerdict::Kind::unknownUser ? "unknown-user" : "wrong-password"},
                       {"user", verdict.kind == PasswordVerdict::Kind::unknownUser ? "-" : name},
                       {"from", peer}});
            return send(error(request, http::status::unauthorized, "Wrong name or password."));
    }
}

void Gateway::Impl::clientReady(const std::shared_ptr<TerminalClient>& client, const std::string& user, int rows,
                                int columns) {
    if (stopping) return client->letGo(R"({"type":"stopping"})");
    const SessionRules::Admission admission = rules.admit(user);
    switch (admission.outcome) {
        case SessionRules::Outcome::full:
            log.event("server-full", {{"user", user}, {"sessions", std::to_string(rules.size())}});
            return client->letGo(json{{"type", "full"}, {"max", rules.maxSessions()}}.dump());
        case SessionRules::Outcome::start: {
            std::string why = whyNotTrusted(program);
            std::shared_ptr<SuiteSession> session;
            if (why.empty()) {
                try {
                    SuiteProcess process =
                        startSuiteProcess(SuiteStart{options.installation, program, user, rows, columns});
                    std::weak_ptr<Impl> weak = shared_from_this();
                    session = std::make_shared<SuiteSession>(io, user, process, [weak](SuiteSession& s, int status) {
                        if (auto self = weak.lock()) self->sessionEnded(s, status);
                    });
                } catch (const std::exception& error) {
                    why = error.what();
                }
            }
            if (!session) {
                log.event("session-failed", {{"user", user}});
                std::cerr << "zpweb: the suite cannot be started: " << why << "\n";
                return client->letGo(json{{"type", "error"}, {"message", "The suite cannot be started; the server's log tells why."}}.dump());
            }
            sessions[user] = session;
            rules.started(user, client->id());
            session->attach(client, rows, columns, false);
            session->begin();
            log.event("session-start", {{"user", user}, {"pid", std::to_string(session->pid())}});
            return;
        }
        case SessionRules::Outcome::reattach:
        case SessionRules::Outcome::takeOver: {
            auto found = sessions.find(user);
            if (found == sessions.end()) return client->letGo(R"({"type":"ended"})");
            const std::shared_ptr<SuiteSession> session = found->second;
            if (admission.outcome == SessionRules::Outcome::takeOver && session->client())
                session->client()->letGo(R"({"type":"taken-over"})");
            rules.attached(user, client->id());
            session->attach(client, rows, columns, true);
            log.event(admission.outcome == SessionRules::Outcome::takeOver ? "take-over" : "reattach",
                      {{"user", user}, {"pid", std::to_string(session->pid())}});
            return;
        }
    }
}

void Gateway::Impl::clientGone(const std::string& user, std::uint64_t client) {
    const std::optional<Clock::time_point> lingerEnd = rules.detached(user, client, Clock::now());
    if (!lingerEnd) return;
    auto found = sessions.find(user);
    if (found == sessions.end()) return;
    std::shared_ptr<SuiteSession> session = found->second;
    session->detach();
    log.event("detach", {{"user", user}, {"pid", std::to_string(session->pid())},
                         {"linger", std::to_string(options.linger.count())}});
    if (stopping) return;
    std::weak_ptr<Impl> weak = shared_from_this();
    session->startLinger(options.linger, [weak, user] {
        auto self = weak.lock();
        if (self && self->rules.lingerOver(user, Clock::now())) self->hangUpSession(user, "linger-over");
    });
}

void Gateway::Impl::hangUpSession(const std::string& user, const char* reason) {
    auto found = sessions.find(user);
    if (found == sessions.end() || found->second->hungUp()) return;
    log.event("hang-up", {{"user", user}, {"pid", std::to_string(found->second->pid())}, {"reason", reason}});
    if (const std::shared_ptr<TerminalClient>& client = found->second->client()) client->letGo(R"({"type":"ended"})");
    found->second->hangUp();
}

void Gateway::Impl::sessionEnded(SuiteSession& session, int status) {
    const std::string user = session.user();
    log.event("session-end", {{"user", user}, {"pid", std::to_string(session.pid())}, {"status", statusText(status)}});
    rules.ended(user);
    sessions.erase(user);
    if (stopping && sessions.empty()) finishStop();
}

void Gateway::Impl::stop(std::function<void()> whenStopped) {
    if (stopping) return;
    stopping = true;
    stopped = std::move(whenStopped);
    error_code ignored;
    acceptor.close(ignored);
    log.event("stopping", {{"sessions", std::to_string(sessions.size())}});
    std::vector<std::string> users;
    for (const auto& [user, session] : sessions) users.push_back(user);
    for (const std::string& user : users) {
        auto found = sessions.find(user);
        if (found == sessions.end()) continue;
        if (const std::shared_ptr<TerminalClient>& client = found->second->client())
            client->letGo(R"({"type":"stopping"})");
        found->second->hangUp();
    }
    if (sessions.empty()) finishStop();
}

void Gateway::Impl::finishStop() {
    if (stopped) asio::post(io, std::exchange(stopped, nullptr));
}

Gateway::Gateway(asio::io_context& io, GatewayOptions options, PageFiles page, EventLog& log)
    : impl_(std::make_shared<Impl>(io, std::move(options), std::move(page), log)) {}

Gateway::~Gateway() { impl_->checker.shutdown(); }

std::string Gateway::listen() { return impl_->listen(); }

void Gateway::stop(std::function<void()> stopped) { impl_->stop(std::move(stopped)); }

}  // namespace zp::web
