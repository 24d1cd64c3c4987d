#include "web/suite_session.h"
#include "platform/program_start/program_start.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/write.hpp>

#include <stdexcept>

namespace zp::web {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A repaint asked for while the suite is between two programs (the signal
// is lost across the exec) is asked for again when nothing came.
constexpr std::chrono::milliseconds kRepaintPatience{300};
constexpr int kRepaintAttempts = 3;
constexpr std::chrono::milliseconds kLastOutput{500};

}  // namespace

SuiteSession::SuiteSession(asio::io_context& io, std::string user, SuiteProcess process, Ended ended)
    : io_(io),
      user_(std::move(user)),
      pid_(process.pid),
      masterFd_(process.master),
      master_(io, process.master),
      processEnd_(io),
      linger_(io),
      repaint_(io),
      kill_(io),
      ended_(std::move(ended)) {
    const int end = processEndDescriptor(pid_);
    if (end < 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the system cannot watch for the end of a process (pidfd_open)");
    }
    processEnd_.assign(end);
}

SuiteSession::~SuiteSession() {
    if (!exited_) {
        // Never left running without anyone to hang it up.
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void SuiteSession::begin() {
    readOutput();
    watchEnd();
}

void SuiteSession::readOutput() {
    if (!ptyOpen_) return;
    master_.async_read_some(asio::buffer(output_), [self = shared_from_this()](error_code error, std::size_t n) {
        if (error) {
            // The suite closed the pty (it ended), or it was hung up.
            self->drained_ = true;
            if (self->exited_) self->finish();
            return;
        }
        self->outputSinceRepaint_ = true;
        if (self->client_) {
            self->client_->sendOutput(std::string_view(self->output_.data(), n), [self] { self->readOutput(); });
        } else {
            self->readOutput();  // nobody sees it: a tab that attaches gets a whole repaint
        }
    });
}

void SuiteSession::watchEnd() {
    processEnd_.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](error_code error) {
        if (error == asio::error::operation_aborted) return;
        int status = 0;
        const pid_t done = ::waitpid(self->pid_, &status, WNOHANG);
        if (done == 0) {
            self->watchEnd();
            return;
        }
        self->exited_ = true;
        self->status_ = status;
        error_code ignored;
        self->processEnd_.close(ignored);
        if (!self->ptyOpen_ || self->drained_) return self->finish();
        // What the suite wrote last still goes out: the end is told once the
        // pty is read empty, or after a moment when a program the suite
        // left behind keeps it open.
        self->kill_.cancel();
        self->kill_.expires_after(kLastOutput);
        self->kill_.async_wait([self](error_code waited) {
            if (!waited) self->finish();
        });
    });
}

void SuiteSession::finish() {
    if (finished_) return;
    finished_ = true;
    linger_.cancel();
    repaint_.cancel();
    kill_.cancel();
    closePty();
    if (client_) {
        client_->letGo(R"({"type":"ended"})");
        client_.reset();
    }
    // The pending handlers hold the session; the owner lets it go here.
    ended_(*this, status_);
}

void SuiteSession::attach(std::shared_ptr<TerminalClient> client, int rows, int columns, bool repaint) {
    linger_.cancel();
    client_ = std::move(client);
    if (!ptyOpen_) return;
    setTerminalSize(masterFd_, rows, columns);
    if (repaint) repaintUntilPainted(kRepaintAttempts);
}

void SuiteSession::repaintUntilPainted(int attempts) {
    outputSinceRepaint_ = false;
    askForRepaint(masterFd_, pid_);
    if (attempts <= 1) return;
    repaint_.expires_after(kRepaintPatience);
    repaint_.async_wait([self = shared_from_this(), attempts](error_code error) {
        if (error || self->outputSinceRepaint_ || !self->ptyOpen_ || !self->client_) return;
        self->repaintUntilPainted(attempts - 1);
    });
}

void SuiteSession::detach() {
    client_.reset();
    repaint_.cancel();
}

void SuiteSession::input(std::string bytes, std::function<void()> taken) {
    if (!ptyOpen_) {
        if (taken) taken();
        return;
    }
    input_.emplace_back(std::move(bytes), std::move(taken));
    writeInput();
}

void SuiteSession::writeInput() {
    if (writing_ || input_.empty()) return;
    writing_ = true;
    asio::async_write(master_, asio::buffer(input_.front().first),
                      [self = shared_from_this()](error_code error, std::size_t) {
                          self->writing_ = false;
                          std::function<void()> taken = std::move(self->input_.front().second);
                          self->input_.pop_front();
                          if (error) {
                              // The pty is gone: what is left goes nowhere.
                              for (auto& [bytes, done] : self->input_)
                                  if (done) done();
                              self->input_.clear();
                          }
                          if (taken) taken();
                          if (!error) self->writeInput();
                      });
}

void SuiteSession::resize(int rows, int columns) {
    if (ptyOpen_) setTerminalSize(masterFd_, rows, columns);
}

void SuiteSession::startLinger(std::chrono::steady_clock::duration linger, std::function<void()> over) {
    linger_.expires_after(linger);
    linger_.async_wait([over = std::move(over)](error_code error) {
        if (!error) over();
    });
}

void SuiteSession::closePty() {
    if (!ptyOpen_) return;
    ptyOpen_ = false;
    error_code ignored;
    master_.close(ignored);  // pending reads and writes end with operation_aborted
}

void SuiteSession::hangUp() {
    if (hungUp_ || exited_) return;
    hungUp_ = true;
    linger_.cancel();
    repaint_.cancel();
    web::hangUp(pid_);
    // With the master closed the suite's writes fail instead of blocking, and
    // the pty hangs up as a closed connection does.
    closePty();
    kill_.expires_after(kHangUpGrace);
    kill_.async_wait([self = shared_from_this()](error_code error) {
        if (!error && !self->exited_) ::kill(-self->pid_, SIGKILL);
    });
}

}  // namespace zp::web
