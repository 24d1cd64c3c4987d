#include "platform/spool_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/errors.h"

extern char** environ;

namespace zp {

namespace {

// Lets a write to a spooler that has already ended fail with EPIPE instead
// of ending this program.
class SigpipeIgnored {
public:
    SigpipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~SigpipeIgnored() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
    struct sigaction previous_ {};
};

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// Writes everything; false when the reader went away or the pipe failed.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

SpoolPrinter::SpoolPrinter(std::vector<std::string> command) : command_(std::move(command)) {}

std::vector<std::string> SpoolPrinter::defaultCommand() { return {"lp", "-s", "-o", "raw"}; }

void SpoolPrinter::send(std::string_view bytes) { job_.append(bytes); }

void SpoolPrinter::finish() {
    if (job_.empty()) return;
    if (command_.empty()) throw RuntimeError(errnum::deviceFault, "no print spooler is configured");
    const std::string spooler = command_.front();

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw RuntimeError(errnum::deviceFault, "cannot reach the print spooler: " + std::string(std::strerror(errno)));
    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (std::string& word : command_) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int spawnError = ::posix_spawnp(&pid, spooler.c_str(), actions.get(), nullptr, argv.data(), environ);
    ::close(pipeEnds[0]);
    if (spawnError != 0) {
        ::close(pipeEnds[1]);
        throw RuntimeError(errnum::deviceFault,
                           "cannot start the print spooler " + spooler + ": " + std::strerror(spawnError));
    }

    bool written;
    {
        SigpipeIgnored sigpipe;
        written = writeAll(pipeEnds[1], job_);
        ::close(pipeEnds[1]);
    }
    int status = waitFor(pid);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = status < 0              ? "could not be waited for"
                          : WIFEXITED(status)     ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                                  : "was stopped by signal " + std::to_string(WTERMSIG(status));
        throw RuntimeError(errnum::outOfPaper, "the print spooler " + spooler + " refused the job: it " + how);
    }
    if (!written) throw RuntimeError(errnum::deviceFault, "the print spooler " + spooler + " did not take the whole job");
    job_.clear();
}

void SpoolPrinter::finishQuietly() noexcept {
    try {
        finish();
    } catch (...) {
    }
}

}  // namespace zp
