#include "platform/printing/spool_printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/core/errors.h"
#include "platform/program_start/program_start.h"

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

// The environment of the spooler: this one, with its messages in the C
// locale, so that they can be read.
std::vector<std::string> spoolerEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind("LC_ALL=", 0) == 0 || variable.rfind("LANGUAGE=", 0) == 0) continue;
        variables.emplace_back(variable);
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

// What the spooler wrote on its standard error, at most a few lines.
std::string messageIn(int fd) {
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return {};
    std::string message(2048, '\0');
    const ssize_t got = ::read(fd, message.data(), message.size());
    message.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

class MessageFile {
public:
    MessageFile() : fd_(::memfd_create("spooler-message", MFD_CLOEXEC)) {}
    ~MessageFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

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

std::vector<std::string> SpoolPrinter::queueCommand(const std::string& queue) {
    return {"lp", "-d", queue, "-s", "-o", "raw"};
}

int SpoolPrinter::errorOfMessage(std::string_view message) {
    const auto says = [&](std::string_view words) { return message.find(words) != std::string_view::npos; };
    if (says("not responding") || says("Unable to connect") || says("is not running") || says("timed out"))
        return errnum::deviceTimeout;
    if (says("does not exist") || says("No default destination") || says("not found") || says("Unknown destination"))
        return errnum::deviceFault;
    return errnum::outOfPaper;
}

void SpoolPrinter::send(std::string_view bytes) { job_.append(bytes); }

void SpoolPrinter::finish() {
    if (job_.empty()) return;
    if (command_.empty()) throw RuntimeError(errnum::deviceFault, "no print spooler is configured");
    const std::string spooler = command_.front();

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw RuntimeError(errnum::deviceFault, "cannot reach the print spooler: " + std::string(std::strerror(errno)));
    // The spooler's messages are kept to tell its failures apart; they never
    // reach the screen.
    const MessageFile message;
    SpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (message.fd() >= 0) {
        ::posix_spawn_file_actions_adddup2(actions.get(), message.fd(), STDERR_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    std::vector<char*> argv;
    for (std::string& word : command_) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = spoolerEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // The spooler is the system's own, never one that PATH, the current
    // directory or an installation puts in its place.
    const ProgramTrust program = findSystemProgram(spooler);
    if (!program.whyNot.empty()) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw RuntimeError(errnum::deviceFault, "the print spooler is not started: " + program.whyNot);
    }
    pid_t pid = 0;
    int spawnError = ::posix_spawn(&pid, program.program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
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
    if (status < 0 || !WIFEXITED(status)) {
        std::string how = status < 0 ? "could not be waited for" : "was stopped by signal " + std::to_string(WTERMSIG(status));
        throw RuntimeError(errnum::deviceTimeout, "the print spooler " + spooler + " " + how);
    }
    if (WEXITSTATUS(status) != 0) {
        const std::string said = messageIn(message.fd());
        throw RuntimeError(errorOfMessage(said), "the print spooler " + spooler + " refused the job (status " +
                                                     std::to_string(WEXITSTATUS(status)) + "): " + said);
    }
    if (!written) throw RuntimeError(errnum::deviceFault, "the print spooler " + spooler + " did not take the whole job");
    job_.clear();
}

}  // namespace zp
