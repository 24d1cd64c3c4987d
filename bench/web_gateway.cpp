// The client side of bench/bench_web_gateway.sh: logs in to zpweb and drives the
// suite over the WebSocket as the page would, beside the same suite on a
// pty of its own. Not a test: it measures and reports.
//
//   web_gateway latency URL INSTALLATION KEYS ROUNDS   < "NAME PASSWORD"
//       key-to-echo times on the WebSocket and on a direct pty, interleaved
//       rounds of KEYS keys each in the phone number field of the store
//       communications screen; bytes per key on both
//   web_gateway idle URL SECONDS GATEWAY_PID            < "NAME PASSWORD"
//       the gateway's wake-ups while one suite waits, attached
//   web_gateway load URL                                < one "NAME PASSWORD" a line
//       every user at once: log in, change one field of the store's or the
//       time clock's communications parameters, save; prints the fields set
//
// Passwords come on standard input, never on the command line.

// Before Asio, whose coroutine header needs std::exchange.
#include <utility>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Url {
    std::string host;
    std::string port;
};

Url parseUrl(const std::string& url) {
    std::string rest = url.substr(url.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    const std::size_t colon = rest.rfind(':');
    return {rest.substr(0, colon), rest.substr(colon + 1)};
}

struct Credentials {
    std::string name;
    std::string password;
};

std::vector<Credentials> readCredentials() {
    std::vector<Credentials> out;
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) out.push_back({line.substr(0, space), line.substr(space + 1)});
    }
    return out;
}

// The session cookie of a login.
std::string logIn(const Url& url, const Credentials& who) {
    asio::io_context io;
    tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    stream.connect(resolver.resolve(url.host, url.port));
    http::request<http::string_body> request{http::verb::post, "/login", 11};
    request.set(http::field::host, url.host + ":" + url.port);
    request.set(http::field::content_type, "application/json");
    request.set(http::field::origin, "http://" + url.host + ":" + url.port);
    request.body() = "{\"user\":\"" + who.name + "\",\"password\":\"" + who.password + "\"}";
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    if (response.result() != http::status::ok)
        throw std::runtime_error("the login of " + who.name + " was refused: " + response.body());
    const std::string cookie(response[http::field::set_cookie]);
    return cookie.substr(0, cookie.find(';'));
}

void prepareUpgrade(websocket::stream<beast::tcp_stream>& ws, const Url& url, const std::string& cookie) {
    ws.set_option(websocket::stream_base::decorator([url, cookie](websocket::request_type& request) {
        request.set(http::field::origin, "http://" + url.host + ":" + url.port);
        request.set(http::field::cookie, cookie);
    }));
}

// What the terminal shows: an 80 x 25 grid fed with the bytes the suite
// sends, for the few control sequences a full-screen program uses (cursor
// moves, erases, scrolling); colours and modes are skipped.
class ScreenModel {
public:
    ScreenModel() { clear(); }
    void feed(const std::string& bytes) {
        for (char c : bytes) step(static_cast<unsigned char>(c));
    }
    std::string text() const {
        std::string out;
        for (const auto& row : cells_) {
            for (const std::string& cell : row) out += cell;
            out += '\n';
        }
        return out;
    }

private:
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    void clear() {
        for (auto& row : cells_) row.fill(" ");
    }
    void clamp() {
        row_ = std::clamp(row_, 0, kRows - 1);
        col_ = std::clamp(col_, 0, kCols - 1);
    }
    void scrollUp(int top, int bottom, int n) {
        for (int i = 0; i < n; ++i) {
            for (int r = top; r < bottom; ++r) cells_[r] = cells_[r + 1];
            cells_[bottom].fill(" ");
        }
    }
    void scrollDown(int top, int bottom, int n) {
        for (int i = 0; i < n; ++i) {
            for (int r = bottom; r > top; --r) cells_[r] = cells_[r - 1];
            cells_[top].fill(" ");
        }
    }
    void put(const std::string& glyph) {
        if (col_ >= kCols) {
            col_ = 0;
            lineFeed();
        }
        cells_[row_][col_] = glyph;
        last_ = glyph;
        ++col_;
    }
    void lineFeed() {
        if (row_ == bottom_) scrollUp(top_, bottom_, 1);
        else if (row_ < kRows - 1) ++row_;
    }
    int arg(std::size_t i, int fallback) const {
        return i < args_.size() && args_[i] > 0 ? args_[i] : fallback;
    }
    void csi(char final) {
        const int n = arg(0, 1);
        switch (final) {
            case 'H': case 'f': row_ = arg(0, 1) - 1; col_ = arg(1, 1) - 1; break;
            case 'A': row_ -= n; break;
            case 'B': row_ += n; break;
            case 'C': col_ += n; break;
            case 'D': col_ = std::min(col_, kCols - 1) - n; break;
            case 'G': case '`': col_ = n - 1; break;
            case 'd': row_ = n - 1; break;
            case 'J':
                if (!args_.empty() && args_[0] == 2) clear();
                else if (args_.empty() || args_[0] == 0) {
                    for (int c = col_; c < kCols; ++c) cells_[row_][c] = " ";
                    for (int r = row_ + 1; r < kRows; ++r) cells_[r].fill(" ");
                }
                break;
            case 'K': {
                const int mode = args_.empty() ? 0 : args_[0];
                const int from = mode == 0 ? col_ : 0, to = mode == 1 ? col_ + 1 : kCols;
                for (int c = from; c < std::min(to, kCols); ++c) cells_[row_][c] = " ";
                break;
            }
            case 'X': for (int c = col_; c < std::min(col_ + n, kCols); ++c) cells_[row_][c] = " "; break;
            case 'P':
                for (int c = col_; c < kCols; ++c) cells_[row_][c] = c + n < kCols ? cells_[row_][c + n] : " ";
                break;
            case '@':
                for (int c = kCols - 1; c >= col_; --c) cells_[row_][c] = c - n >= col_ ? cells_[row_][c - n] : " ";
                break;
            case 'L': if (row_ >= top_ && row_ <= bottom_) scrollDown(row_, bottom_, n); break;
            case 'M': if (row_ >= top_ && row_ <= bottom_) scrollUp(row_, bottom_, n); break;
            case 'S': scrollUp(top_, bottom_, n); break;
            case 'T': scrollDown(top_, bottom_, n); break;
            case 'b': for (int i = 0; i < n; ++i) put(last_); break;
            case 'r':
                if (!private_) {
                    top_ = arg(0, 1) - 1;
                    bottom_ = arg(1, kRows) - 1;
                    row_ = col_ = 0;
                }
                break;
            default: break;
        }
        clamp();
    }
    void step(unsigned char c) {
        if (state_ == State::escape) {
            state_ = State::ground;
            if (c == '[') {
                state_ = State::csi;
                args_.clear();
                number_ = -1;
                private_ = false;
            } else if (c == '(' || c == ')') {
                state_ = State::charset;
            } else if (c == ']') {
                state_ = State::osc;
            } else if (c == 'M') {
                if (row_ == top_) scrollDown(top_, bottom_, 1); else if (row_ > 0) --row_;
            } else if (c == 'D') {
                lineFeed();
            } else if (c == 'E') {
                col_ = 0;
                lineFeed();
            }
            return;
        }
        if (state_ == State::charset) {
            state_ = State::ground;
            return;
        }
        if (state_ == State::osc) {
            if (c == 7 || c == 0x9c) state_ = State::ground;
            if (c == 0x1b) state_ = State::escape;
            return;
        }
        if (state_ == State::csi) {
            if (c >= '0' && c <= '9') {
                number_ = (number_ < 0 ? 0 : number_) * 10 + (c - '0');
            } else if (c == ';') {
                args_.push_back(number_ < 0 ? 0 : number_);
                number_ = -1;
            } else if (c == '?' || c == '>' || c == '=') {
                private_ = true;
            } else if (c >= 0x40 && c <= 0x7e) {
                if (number_ >= 0) args_.push_back(number_);
                state_ = State::ground;
                csi(static_cast<char>(c));
            }
            return;
        }
        if (pending_ > 0) {  // a UTF-8 continuation byte
            glyph_ += static_cast<char>(c);
            if (--pending_ == 0) put(glyph_);
            return;
        }
        switch (c) {
            case 0x1b: state_ = State::escape; return;
            case '\r': col_ = 0; return;
            case '\n': case 0x0b: case 0x0c: lineFeed(); return;
            case '\b': if (col_ > 0) --col_; return;
            case '\t': col_ = std::min(kCols - 1, (col_ / 8 + 1) * 8); return;
            default: break;
        }
        if (c < 0x20 || c == 0x7f) return;
        if (c >= 0xc0) {
            glyph_ = std::string(1, static_cast<char>(c));
            pending_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
            return;
        }
        if (c >= 0x80) return;
        put(std::string(1, static_cast<char>(c)));
    }

    enum class State { ground, escape, csi, charset, osc };
    std::array<std::array<std::string, kCols>, kRows> cells_;
    State state_ = State::ground;
    std::vector<int> args_;
    int number_ = -1;
    bool private_ = false;
    int row_ = 0, col_ = 0, top_ = 0, bottom_ = kRows - 1;
    std::string glyph_;
    int pending_ = 0;
    std::string last_ = " ";
};

// ---------------------------------------------------------------- two terminals, one way to drive them

// A terminal the measurement talks to: the gateway's WebSocket or a pty.
class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void send(const std::string& keys) = 0;
    // Reads until `text` has come (after what was read before), or the time is up.
    // Reads until the screen shows `text`, or the time is up.
    bool waitFor(const std::string& text, Clock::duration limit = 20s) {
        const Clock::time_point end = Clock::now() + limit;
        for (;;) {
            screen_.feed(received_.substr(fed_));
            fed_ = received_.size();
            if (screen_.text().find(text) != std::string::npos) return true;
            if (Clock::now() > end) return false;
            pump(20ms);
        }
    }
    std::string screen() const { return screen_.text(); }
    // Runs until nothing has come for `quiet`.
    void settle(Clock::duration quiet = 300ms) {
        for (;;) {
            const std::size_t before = received_.size();
            pump(quiet);
            if (received_.size() == before) return;
        }
    }
    // One key: the time to the first byte back, and the bytes of the whole echo.
    std::pair<double, std::size_t> key(const std::string& keys) {
        const std::size_t before = received_.size();
        const Clock::time_point sent = Clock::now();
        send(keys);
        const Clock::time_point end = sent + 2s;
        while (received_.size() == before && Clock::now() < end) pump(end - Clock::now(), true);
        const double ms = std::chrono::duration<double, std::milli>(firstByte_ - sent).count();
        for (;;) {  // the rest of the echo
            const std::size_t got = received_.size();
            pump(5ms);
            if (received_.size() == got) break;
        }
        return {ms, received_.size() - before};
    }
    std::size_t wireBytesIn() const { return wireIn_; }
    const std::string& received() const { return received_; }
    std::size_t wireBytesOut() const { return wireOut_; }

protected:
    // Takes in what comes for up to `time`; with `first`, returns at the first data.
    virtual void pump(Clock::duration time, bool first = false) = 0;
    void got(const char* data, std::size_t n) {
        if (n > 0 && received_.size() >= mark_) firstByte_ = Clock::now(), mark_ = received_.size() + n;
        received_.append(data, n);
    }
    std::string received_;
    ScreenModel screen_;
    std::size_t fed_ = 0;
    std::size_t mark_ = 0;
    Clock::time_point firstByte_{};
    std::size_t wireIn_ = 0;
    std::size_t wireOut_ = 0;
};

// The gateway's WebSocket, asynchronously, so that a frame is timed as it comes.
class SocketTerminal : public Terminal {
public:
    SocketTerminal(const Url& url, const std::string& cookie) : ws_(io_) {
        tcp::resolver resolver(io_);
        beast::get_lowest_layer(ws_).connect(resolver.resolve(url.host, url.port));
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true));
        prepareUpgrade(ws_, url, cookie);
        ws_.handshake(url.host + ":" + url.port, "/ws?cols=80&rows=25");
        read();
    }
    ~SocketTerminal() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }
    void send(const std::string& keys) override {
        ws_.binary(true);
        ws_.write(asio::buffer(keys));
        wireOut_ += keys.size() + 6;  // a masked client frame: 2 bytes of header, 4 of mask
    }

protected:
    void pump(Clock::duration time, bool first) override {
        io_.restart();
        if (first) {
            const std::size_t before = received_.size();
            const Clock::time_point end = Clock::now() + time;
            while (received_.size() == before && Clock::now() < end) io_.run_one_for(end - Clock::now());
        } else {
            io_.run_for(std::chrono::duration_cast<std::chrono::nanoseconds>(time));
        }
    }

private:
    void read() {
        ws_.async_read(buffer_, [this](beast::error_code error, std::size_t n) {
            if (error) return;
            const std::string data = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (ws_.got_binary()) {
                got(data.data(), data.size());
                wireIn_ += n + (n < 126 ? 2 : n < 65536 ? 4 : 10);
            }
            read();
        });
    }
    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
};

// The same suite on a pty of its own, started as zpweb starts it.
class PtyTerminal : public Terminal {
public:
    explicit PtyTerminal(const std::string& installation) {
        struct winsize size {};
        size.ws_row = 25;
        size.ws_col = 80;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            if (::chdir(installation.c_str()) != 0) ::_exit(127);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::unsetenv("ZP_COMMON");
            ::execl("./zp0copyr", "zp0copyr", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PtyTerminal() override {
        ::kill(-pid_, SIGHUP);
        ::kill(pid_, SIGHUP);
        ::close(master_);
        ::waitpid(pid_, nullptr, 0);
    }
    void send(const std::string& keys) override {
        [[maybe_unused]] ssize_t n = ::write(master_, keys.data(), keys.size());
        wireOut_ += keys.size();
    }

protected:
    void pump(Clock::duration time, bool first) override {
        const Clock::time_point end = Clock::now() + time;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
            if (left <= 0) return;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(master_, &readable);
            struct timeval wait = {static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
            if (::select(master_ + 1, &readable, nullptr, nullptr, &wait) <= 0) return;
            char buffer[16384];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            got(buffer, static_cast<std::size_t>(n));
            wireIn_ += static_cast<std::size_t>(n);
            if (first) return;
        }
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
};

// The main menu, then the phone number field of the store's communications parameters.
void toPhoneField(Terminal& terminal, const char* which) {
    if (!terminal.waitFor("Quit to the shell")) throw std::runtime_error(std::string("no main menu on the ") + which + ":\n" + terminal.screen());
    terminal.settle();
    terminal.send("\x1b[B");
    terminal.send("\r");
    if (!terminal.waitFor("Update communications parameters"))
        throw std::runtime_error(std::string("no communications screen on the ") + which + ":\n" + terminal.screen());
    terminal.settle();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

int latency(const Url& url, const std::string& installation, int keys, int rounds) {
    const std::vector<Credentials> who = readCredentials();
    if (who.empty()) throw std::runtime_error("no NAME PASSWORD on standard input");
    SocketTerminal socket(url, logIn(url, who[0]));
    PtyTerminal pty(installation);
    toPhoneField(socket, "WebSocket");
    toPhoneField(pty, "pty");
    std::vector<double> socketMs, ptyMs;
    std::size_t socketBytes = 0, ptyBytes = 0, socketKeys = 0, ptyKeys = 0;
    const std::size_t socketWireIn = socket.wireBytesIn(), socketWireOut = socket.wireBytesOut();
    // A digit typed and taken back again, so that the field never fills.
    const auto round = [&](Terminal& terminal, std::vector<double>& times, std::size_t& bytes, std::size_t& count) {
        for (int i = 0; i < keys; ++i) {
            const auto [ms, n] = terminal.key(i % 2 == 0 ? "5" : "\x7f");
            times.push_back(ms);
            bytes += n;
            ++count;
        }
    };
    for (int r = 0; r < rounds; ++r) {
        // Interleaved, each first every other round.
        if (r % 2 == 0) {
            round(socket, socketMs, socketBytes, socketKeys);
            round(pty, ptyMs, ptyBytes, ptyKeys);
        } else {
            round(pty, ptyMs, ptyBytes, ptyKeys);
            round(socket, socketMs, socketBytes, socketKeys);
        }
    }
    const double added = median(socketMs) - median(ptyMs);
    std::printf("keys: %zu on each, %d rounds, interleaved\n", socketKeys, rounds);
    std::printf("key to echo ms, direct pty:  median %.3f  p90 %.3f  min %.3f  max %.3f\n", median(ptyMs),
                percentile(ptyMs, 0.9), *std::min_element(ptyMs.begin(), ptyMs.end()),
                *std::max_element(ptyMs.begin(), ptyMs.end()));
    std::printf("key to echo ms, WebSocket:   median %.3f  p90 %.3f  min %.3f  max %.3f\n", median(socketMs),
                percentile(socketMs, 0.9), *std::min_element(socketMs.begin(), socketMs.end()),
                *std::max_element(socketMs.begin(), socketMs.end()));
    std::printf("added by the gateway at the median: %.3f ms (goal <= 0.5 ms: %s)\n", added,
                added <= 0.5 ? "met" : "not met");
    std::printf("echo bytes per key: pty %.1f, WebSocket payload %.1f\n", double(ptyBytes) / ptyKeys,
                double(socketBytes) / socketKeys);
    std::printf("wire bytes per key on the WebSocket (frames, without TCP/IP): to the browser %.1f, from it %.1f\n",
                double(socket.wireBytesIn() - socketWireIn) / socketKeys,
                double(socket.wireBytesOut() - socketWireOut) / socketKeys);
    return 0;
}

// The wake-ups of every thread of a process, from /proc.
long contextSwitches(int pid) {
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

int idle(const Url& url, int seconds, int gatewayPid) {
    const std::vector<Credentials> who = readCredentials();
    if (who.empty()) throw std::runtime_error("no NAME PASSWORD on standard input");
    SocketTerminal socket(url, logIn(url, who[0]));
    if (!socket.waitFor("Quit to the shell")) throw std::runtime_error("no main menu");
    socket.settle(1s);
    const long before = contextSwitches(gatewayPid);
    // The socket is read all along, so that the gateway's keep-alive pings are answered.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) socket.settle(std::chrono::duration_cast<Clock::duration>(end - Clock::now()));
    const long after = contextSwitches(gatewayPid);
    std::printf("gateway wake-ups with one suite waiting, attached, over %d s: %ld (keep-alive pings due: %d)\n",
                seconds, after - before, seconds / 30);
    return 0;
}

// One user of the load: change field `field` of the store's (or the time
// clock's) communications parameters to a text of its own and save.
struct LoadJob {
    Credentials who;
    bool timeClock;
    int field;
    int width;
    char letter;
    std::string error;
};

void loadOne(const Url& url, LoadJob& job) {
    try {
        SocketTerminal socket(url, logIn(url, job.who));
        if (!socket.waitFor("Quit to the shell", 60s)) throw std::runtime_error("no main menu");
        socket.settle(200ms);
        socket.send(job.timeClock ? "\x1b[B\x1b[B\r" : "\x1b[B\r");
        if (!socket.waitFor("Update communications parameters", 60s)) throw std::runtime_error("no form");
        socket.settle(200ms);
        // The fields before it keep their values (Enter), this one is typed
        // full (taken when full), the rest keep theirs; Enter at the
        // closing prompt saves.
        std::string keys(static_cast<std::size_t>(job.field), '\r');
        keys += std::string(static_cast<std::size_t>(job.width), job.letter);
        keys += std::string(static_cast<std::size_t>(13 - job.field), '\r');
        for (char key : keys) socket.send(std::string(1, key));
        if (!socket.waitFor("Enter to continue", 60s)) throw std::runtime_error("no closing prompt:\n" + socket.screen());
        socket.send("\r");
        if (!socket.waitFor("Quit to the shell", 60s)) throw std::runtime_error("the save did not come back to the menu");
    } catch (const std::exception& error) {
        job.error = error.what();
    }
}

int load(const Url& url) {
    const std::vector<Credentials> users = readCredentials();
    // The widths of the fields of the form, in their order.
    const int widths[] = {20, 2, 5, 5, 4, 4, 5, 1, 1, 30, 20, 4, 8};
    std::vector<LoadJob> jobs;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const bool timeClock = i >= 13;
        const int field = static_cast<int>(timeClock ? i - 13 : i);
        if (field > 10 && timeClock) throw std::runtime_error("too many users for the fields of the two screens");
        jobs.push_back({users[i], timeClock, field, widths[field], static_cast<char>('A' + i), {}});
    }
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (LoadJob& job : jobs) threads.emplace_back([&url, &job] { loadOne(url, job); });
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    int failed = 0;
    for (const LoadJob& job : jobs) {
        std::printf("set %s %d %d %c\n", job.timeClock ? "timeclock" : "store", job.field, job.width, job.letter);
        if (!job.error.empty()) {
            std::fprintf(stderr, "web_gateway: %s: %s\n", job.who.name.c_str(), job.error.c_str());
            ++failed;
        }
    }
    std::printf("logins at once: %zu, all done in %.2f s, %d failed\n", jobs.size(), seconds, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 5 && args[0] == "latency")
            return latency(parseUrl(args[1]), args[2], std::stoi(args[3]), std::stoi(args[4]));
        if (args.size() == 4 && args[0] == "idle") return idle(parseUrl(args[1]), std::stoi(args[2]), std::stoi(args[3]));
        if (args.size() == 2 && args[0] == "load") return load(parseUrl(args[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "web_gateway: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: web_gateway latency URL INSTALLATION KEYS ROUNDS | idle URL SECONDS PID | load URL\n"
                 "       (NAME PASSWORD lines on standard input)\n");
    return 2;
}
