/*
 * Opens a pseudo-terminal, sets its modes and size, and spawns the suite on the slave side. Modes
 * and size come first, so that the program finds them when it starts. The child leads a new
 * session, so its pid is also its process group id, which is why askForRepaint and hangUp can
 * signal a negative pid. On success the caller takes over both the master descriptor and the
 * process; nothing here closes the one or waits for the other.
 */
#include "web/suite_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace zp::web {

namespace {

// Takes the reason from errno, so it must be called before anything else can change that.
std::runtime_error osFailure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Variables a run of the suite sets for its next program, and settings of
// the gateway's own terminal: none of them belongs to a new run in a pty.
bool leftOut(const std::string& entry) {
    // Whole names are compared, so TERM is left out while TERMINAL stays.
    const std::string name = entry.substr(0, entry.find('='));
    static const char* const names[] = {"ZP_COMMON", "ZP_COMMON_TEMP", "ZP_TTY_STATE", "ZP_OPERATOR",
                                        "ZP_SCREEN_PICTURE", "TERM", "TERMCAP", "COLUMNS", "LINES",
                                        "LANG", "LANGUAGE"};
    for (const char* left : names)
        if (name == left) return true;
    return name.starts_with("LC_");
}

// Ties the two spawn objects to a scope, so that they are also released when startSuiteProcess
// throws. Copies are forbidden because both would destroy the same objects.
class SpawnSetup {
public:
    SpawnSetup() {
        if (::posix_spawnattr_init(&attr_) != 0 || ::posix_spawn_file_actions_init(&actions_) != 0)
            throw std::runtime_error("cannot prepare to start the suite");
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// The old settings are filtered out before the new ones are appended, so an inherited TERM=screen
// does not stand beside TERM=xterm-256color, where the program might find either.
std::vector<std::string> suiteEnvironment(const std::vector<std::string>& inherited, const std::string& operatorName) {
    std::vector<std::string> out;
    for (const std::string& entry : inherited)
        if (entry.find('=') != std::string::npos && !leftOut(entry)) out.push_back(entry);
    out.push_back("TERM=xterm-256color");
    out.push_back("LANG=C.UTF-8");
    out.push_back("LC_ALL=C.UTF-8");
    out.push_back("ZP_OPERATOR=" + operatorName);
    return out;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) out.emplace_back(*entry);
    return out;
}

SuiteProcess startSuiteProcess(const SuiteStart& start) {
    // O_NOCTTY keeps the gateway from getting this pty as its own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) throw osFailure("cannot open a pseudo-terminal");
    // The error is built before the close, which may overwrite errno.
    const auto fail = [master](const std::string& what) {
        std::runtime_error error = osFailure(what);
        ::close(master);
        return error;
    };
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) throw fail("cannot unlock the pseudo-terminal");
    char slaveName[128];
    if (::ptsname_r(master, slaveName, sizeof slaveName) != 0) throw fail("cannot name the pseudo-terminal");
    // The line discipline counts UTF-8 characters when it erases.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw fail("cannot open the pseudo-terminal");
    struct termios modes {};
    if (::tcgetattr(slave, &modes) == 0) {
        // Without this flag, erasing a two-byte letter such as é in line mode would remove only
        // its last byte.
        modes.c_iflag |= IUTF8;
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    ::close(slave);
    setTerminalSize(master, start.rows, start.columns);

    // The file actions run in the child in the order they are added. The slave is opened as
    // descriptor 0 without O_NOCTTY after the new session exists, which makes it the controlling
    // terminal; 1 and 2 are copies of it, and everything from 3 up is closed. The program is
    // looked up after the change of directory, so a relative path counts from the installation.
    SpawnSetup setup;
    // A new session, whose controlling terminal becomes the pty when it is
    // opened; every signal at its default and none blocked, whatever the
    // gateway ignores or blocks.
    sigset_t all, none;
    // Ignored signals and the signal mask survive an exec: if the gateway ignored SIGHUP, the
    // suite would start out ignoring it too, and hangUp would have no effect.
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&setup.attr_, &all);
    ::posix_spawnattr_setsigmask(&setup.attr_, &none);
    ::posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawn_file_actions_addchdir_np(&setup.actions_, start.installation.c_str());
    ::posix_spawn_file_actions_addopen(&setup.actions_, 0, slaveName, O_RDWR, 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions_, 0, 1);
    ::posix_spawn_file_actions_adddup2(&setup.actions_, 0, 2);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3);

    std::vector<std::string> environment = suiteEnvironment(currentEnvironment(), start.operatorName);
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must stay unchanged until
    // posix_spawn has returned. The null pointer added afterwards marks the end of the list.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argv0 = "zp0copyr";
    char* argv[] = {argv0.data(), nullptr};

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, start.program.c_str(), &setup.actions_, &setup.attr_, argv, envp.data());
    // posix_spawn returns its error instead of setting errno, so it is stored there for fail to
    // read.
    if (error != 0) {
        errno = error;
        throw fail("cannot start " + start.program.string());
    }
    return SuiteProcess{pid, master};
}

void setTerminalSize(int master, int rows, int columns) {
    struct winsize size {};
    // The kernel's fields are 16 bits wide, so callers must keep both values between 0 and 65535.
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master, TIOCSWINSZ, &size);
}

void askForRepaint(int master, pid_t pid) {
    // The foreground group may be that of another program the suite has started. When there is
    // none, or the call fails with -1, the suite's own group gets the signal.
    pid_t group = ::tcgetpgrp(master);
    ::kill(group > 0 ? -group : -pid, SIGWINCH);
}

void hangUp(pid_t pid) { ::kill(-pid, SIGHUP); }

}  // namespace zp::web
