#include "platform/printing/job_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/files/checked_open.h"
#include "platform/program_start/program_start.h"

extern char** environ;

namespace zp {

namespace {

using Clock = std::chrono::steady_clock;

// How long a helper stopped at the time limit has to end before it is killed.
constexpr std::chrono::milliseconds kGraceAfterStop{1000};
// How often the wait looks again where the system cannot tell when a child ends.
constexpr std::chrono::milliseconds kFallbackTick{20};
constexpr std::size_t kKeptBytes = 8192;

// Lets a write to a helper that has already ended fail with EPIPE instead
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

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

// The helper's environment: this one, with its messages in the C locale,
// so that they can be read.
std::vector<std::string> helperEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind("LC_ALL=", 0) == 0 || variable.rfind("LANGUAGE=", 0) == 0) continue;
        variables.emplace_back(variable);
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

// What a helper wrote into a memory file, at most kKeptBytes, without the
// line ends at its end.
std::string keptText(int fd) {
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return {};
    std::string text(kKeptBytes, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

// The child's status once it has ended; -1 while it runs.
int reapedStatus(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        if (got == 0) return -1;
        if (errno != EINTR) return 0;  // not ours any more: nothing to tell
    }
}

// Waits until the child ends or the deadline passes; its status, or -1.
int waitUntil(pid_t pid, int pidfd, Clock::time_point deadline) {
    for (;;) {
        if (const int status = reapedStatus(pid); status >= 0) return status;
        const int left = remainingMs(deadline);
        if (left == 0) return -1;
        if (pidfd >= 0) {
            struct pollfd ended {pidfd, POLLIN, 0};
            ::poll(&ended, 1, left);
        } else {
            ::poll(nullptr, 0, std::min(left, static_cast<int>(kFallbackTick.count())));
        }
    }
}

// Waits until the child has ended or the deadline has passed, leaving it
// to be reaped: while it is not, its process group keeps its number.
void waitForEndUnreaped(pid_t pid, int pidfd, Clock::time_point deadline) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return;
        const int left = remainingMs(deadline);
        if (left == 0) return;
        if (pidfd >= 0) {
            struct pollfd ended {pidfd, POLLIN, 0};
            ::poll(&ended, 1, left);
        } else {
            ::poll(nullptr, 0, std::min(left, static_cast<int>(kFallbackTick.count())));
        }
    }
}

}  // namespace

CommandRun runCommand(const std::vector<std::string>& command, std::string_view input, const CommandOptions& options) {
    CommandRun run;
    if (command.empty()) {
        run.startError = ENOENT;
        return run;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.startError = errno;
        return run;
    }
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);
    const FileDescriptor message(::memfd_create("helper-message", MFD_CLOEXEC));
    const FileDescriptor output(options.outputFd < 0 ? ::memfd_create("helper-output", MFD_CLOEXEC) : -1);

    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), readEnd.get(), STDIN_FILENO);
    const int outputFd = options.outputFd >= 0 ? options.outputFd : output.get();
    if (outputFd >= 0) {
        ::posix_spawn_file_actions_adddup2(actions.get(), outputFd, STDOUT_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (message.get() >= 0) {
        ::posix_spawn_file_actions_adddup2(actions.get(), message.get(), STDERR_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    const ProgramTrust program = findSystemProgram(command.front());
    if (program.program.empty()) {
        run.startError = program.missing ? ENOENT : EACCES;
        run.refusal = program.whyNot;
        return run;
    }
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = helperEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // A group of its own, so that what it starts is stopped with it.
    SpawnAttributes attributes;
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);

    const Clock::time_point deadline = Clock::now() + options.limit;
    pid_t pid = 0;
    const int spawnError =
        ::posix_spawn(&pid, program.program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    readEnd.reset();
    if (spawnError != 0) {
        run.startError = spawnError;
        return run;
    }
    const FileDescriptor pidfd(processEndDescriptor(pid));

    // The job goes in as the helper takes it, never waiting past the limit.
    int status = -1;
    {
        SigpipeIgnored sigpipe;
        ::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
        std::size_t done = 0;
        bool writing = true;
        while (writing) {
            if (done == input.size()) {
                run.tookInput = true;
                break;
            }
            const ssize_t put = ::write(writeEnd.get(), input.data() + done, input.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN) break;  // the helper went away
            struct pollfd ready[2] = {{writeEnd.get(), POLLOUT, 0}, {pidfd.get(), POLLIN, 0}};
            const int left = remainingMs(deadline);
            if (left == 0) break;
            const int wait = pidfd.get() >= 0 ? left : std::min(left, static_cast<int>(kFallbackTick.count()));
            ::poll(ready, pidfd.get() >= 0 ? 2 : 1, wait);
            if ((status = reapedStatus(pid)) >= 0) writing = false;
        }
        writeEnd.reset();
    }
    if (status < 0) status = waitUntil(pid, pidfd.get(), deadline);
    if (status < 0) {
        // Asked to stop, then killed with all it started.
        ::kill(-pid, SIGTERM);
        waitForEndUnreaped(pid, pidfd.get(), Clock::now() + kGraceAfterStop);
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.end = CommandRun::End::timedOut;
    } else if (WIFEXITED(status)) {
        run.end = CommandRun::End::exited;
        run.status = WEXITSTATUS(status);
    } else {
        run.end = CommandRun::End::signalled;
        run.status = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    run.message = keptText(message.get());
    if (output.get() >= 0) run.output = keptText(output.get());
    return run;
}

}  // namespace zp
