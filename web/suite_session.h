#pragma once
// One running suite and the tab that shows it. What the suite writes goes to
// the tab as fast as the tab's socket takes it and no faster: the pty is
// read again only once the last piece was taken, so a slow client holds the
// suite back instead of piling up memory (one 16 KiB buffer a session).
// With no tab the output is dropped: a tab that attaches gets the whole
// screen painted again. Keys from the tab go to the pty in order, the next
// message read only once the last one was written.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "web/suite_process.h"

namespace zp::web {

// A browser tab as the session sees it.
class TerminalClient {
public:
    virtual ~TerminalClient() = default;
    virtual std::uint64_t id() const = 0;
    // Sends output; `taken` runs once, when the socket took it or the client is gone.
    virtual void sendOutput(std::string_view bytes, std::function<void()> taken) = 0;
    // Tells the tab why (a JSON notice) and closes its connection.
    virtual void letGo(std::string notice) = 0;
};

class SuiteSession : public std::enable_shared_from_this<SuiteSession> {
public:
    // `ended` runs once, when the suite's process has ended, with its wait status.
    using Ended = std::function<void(SuiteSession&, int status)>;

    static constexpr std::size_t kOutputBuffer = 16 * 1024;
    // How long a hung-up suite has to end before it is killed.
    static constexpr std::chrono::seconds kHangUpGrace{10};

    SuiteSession(boost::asio::io_context& io, std::string user, SuiteProcess process, Ended ended);
    ~SuiteSession();
    SuiteSession(const SuiteSession&) = delete;
    SuiteSession& operator=(const SuiteSession&) = delete;

    // Starts reading the suite's output and watching for its end.
    void begin();

    // `client` shows the suite from now on, at its size; with `repaint` the
    // suite is asked to paint its whole screen again.
    void attach(std::shared_ptr<TerminalClient> client, int rows, int columns, bool repaint);
    // The client went away; the suite runs on unseen.
    void detach();
    const std::shared_ptr<TerminalClient>& client() const { return client_; }

    // Keys for the suite; `taken` runs once they are written (or dropped
    // because the suite is ending).
    void input(std::string bytes, std::function<void()> taken);
    void resize(int rows, int columns);

    // Runs `over` after `linger` unless a client attaches first.
    void startLinger(std::chrono::steady_clock::duration linger, std::function<void()> over);

    // Hangs the suite up as a lost connection does (SIGHUP, the pty
    // closed); it is killed when it has not ended after the grace time.
    void hangUp();
    bool hungUp() const { return hungUp_; }

    const std::string& user() const { return user_; }
    pid_t pid() const { return pid_; }

private:
    void readOutput();
    void watchEnd();
    void writeInput();
    void closePty();
    void finish();
    void repaintUntilPainted(int attempts);

    boost::asio::io_context& io_;
    std::string user_;
    pid_t pid_;
    int masterFd_;
    boost::asio::posix::stream_descriptor master_;
    boost::asio::posix::stream_descriptor processEnd_;
    boost::asio::steady_timer linger_;
    boost::asio::steady_timer repaint_;
    boost::asio::steady_timer kill_;
    Ended ended_;
    std::shared_ptr<TerminalClient> client_;
    std::array<char, kOutputBuffer> output_{};
    std::deque<std::pair<std::string, std::function<void()>>> input_;
    bool writing_ = false;
    bool ptyOpen_ = true;
    bool hungUp_ = false;
    bool drained_ = false;   // the pty was read to its end
    bool exited_ = false;    // the process has ended and was reaped
    bool finished_ = false;  // and the end was told
    int status_ = 0;
    bool outputSinceRepaint_ = false;
};

}  // namespace zp::web
