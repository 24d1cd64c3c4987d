// The terminal backend on a real pseudo-terminal: each program runs in a
// child process whose terminal is the pty; the test reads what it sends and
// types at it.

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/signal_cleanup.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen.h"
#include "tests/support/terminal_model.h"

namespace zp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kAlternateOn = "\x1b[?1049h";
constexpr const char* kAlternateOff = "\x1b[?1049l";
constexpr const char* kClear = "\x1b[H\x1b[2J";

std::string hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        out += "0123456789abcdef"[c >> 4];
        out += "0123456789abcdef"[c & 15];
    }
    return out;
}

// A child process on a pty of its own, and a pipe on which it reports.
class PtyChild {
public:
    PtyChild(int rows, int columns, const std::function<int(int report)>& body, bool exitNormally = false) {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe");
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            ::close(ends[0]);
            ::setenv("TERM", "xterm-256color", 1);
            ::unsetenv("ZP_TTY_STATE");
            ::unsetenv("ZP_SPEAKER");
            int code = 99;
            try {
                code = body(ends[1]);
            } catch (const std::exception& error) {
                report(ends[1], std::string("exception: ") + error.what());
                code = 98;
            }
            if (exitNormally) std::exit(code);
            ::_exit(code);
        }
        ::close(ends[1]);
        report_ = ends[0];
        slaveName_ = ::ptsname(master_);
    }

    ~PtyChild() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(report_);
    }

    static void report(int fd, const std::string& line) {
        std::string text = line + "\n";
        [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
    }
    static void reportKey(int fd, const Key& key) { report(fd, "key " + hex(key)); }

    pid_t pid() const { return pid_; }

    // Reads what the program sends until `text` has come (after `from`).
    bool readUntil(const std::string& text, std::size_t from = 0, Clock::duration limit = 10s) {
        Clock::time_point end = Clock::now() + limit;
        while (output_.find(text, from) == std::string::npos) {
            if (!readSome(end)) return false;
        }
        return true;
    }
    // Reads until the program has sent nothing for a while.
    void readQuiet(Clock::duration quiet = 200ms) {
        while (readSome(Clock::now() + quiet)) {
        }
    }
    const std::string& output() const { return output_; }

    void type(const std::string& bytes) {
        [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
    }

    void resize(int rows, int columns) {
        struct winsize size {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // The next line the program reported.
    std::string reported(Clock::duration limit = 10s) {
        Clock::time_point end = Clock::now() + limit;
        for (;;) {
            std::size_t newline = reports_.find('\n');
            if (newline != std::string::npos) {
                std::string line = reports_.substr(0, newline);
                reports_.erase(0, newline + 1);
                return line;
            }
            int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (wait <= 0) return "(nothing reported)";
            struct pollfd p[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
            if (::poll(p, 2, wait) <= 0) continue;
            if (p[1].revents & POLLIN) readSome(Clock::now());
            if (p[0].revents & (POLLIN | POLLHUP)) {
                char buffer[256];
                ssize_t n = ::read(report_, buffer, sizeof buffer);
                if (n <= 0) return "(nothing reported)";
                reports_.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }

    // Waits for the child to end; its wait status.
    int wait() {
        int status = 0;
        Clock::time_point end = Clock::now() + 10s;
        for (;;) {
            readSome(Clock::now() + 20ms);  // a pty whose output is not read can block the child
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (Clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
        }
        reaped_ = true;
        readQuiet(50ms);
        return status;
    }

    // The modes of the pty as the program left them.
    struct termios modes() const {
        struct termios out {};
        int fd = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            ::tcgetattr(fd, &out);
            ::close(fd);
        }
        return out;
    }

private:
    bool readSome(Clock::time_point end) {
        int wait = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
        struct pollfd p = {master_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    int report_ = -1;
    bool reaped_ = false;
    std::string slaveName_;
    std::string output_;
    std::string reports_;
};

bool canonical(const struct termios& modes) { return (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO); }

// A program that shows a picture and reports every key until "q".
int echoKeys(int report) {
    Screen screen;
    screen.printAt(1, 1, "READY");
    auto terminal = Terminal::open(screen, nullptr);
    for (;;) {
        Key key = terminal->keyboard().waitKey();
        PtyChild::reportKey(report, key);
        if (key == "q") break;
    }
    terminal->restore();
    PtyChild::report(report, "restored");
    return 0;
}

TEST(TerminalPtyTest, RefusedWithoutATerminal) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        Screen screen;
        try {
            Terminal::open(screen, nullptr);
        } catch (const std::runtime_error& error) {
            ::_exit(std::string(error.what()).find("terminal") != std::string::npos ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalPtyTest, SmallTerminalAtTheStartIsAskedToGrowAndWaitedFor) {
    struct Case {
        int rows, columns;
        const char* askedFor;  // xterm's window operation: rows; columns
    };
    for (const Case& c : {Case{24, 80, "\x1b[8;25;80t"}, Case{25, 79, "\x1b[8;25;80t"}, Case{20, 100, "\x1b[8;25;100t"}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        PtyChild child(c.rows, c.columns, echoKeys);
        ASSERT_TRUE(child.readUntil("please make it")) << child.output();
        EXPECT_NE(child.output().find(c.askedFor), std::string::npos) << hex(child.output());
        EXPECT_EQ(child.output().find("READY"), std::string::npos);
        child.type("x");  // typed blind: dropped
        child.readQuiet();
        std::size_t before = child.output().size();
        child.resize(25, std::max(c.columns, 80));
        ASSERT_TRUE(child.readUntil("READY", before)) << child.output().substr(before);
        child.type("q");
        EXPECT_EQ(child.reported(), "key " + hex("q"));
        EXPECT_EQ(child.reported(), "restored");
        int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(canonical(child.modes()));
    }
}

TEST(TerminalPtyTest, ProgramFromTheShellTakesTheTerminalAndGivesItBack) {
    PtyChild child(25, 80, echoKeys);
    ASSERT_TRUE(child.readUntil("READY")) << hex(child.output());
    std::size_t picture = child.output().find("READY");
    EXPECT_LT(child.output().find(kAlternateOn), picture);
    EXPECT_LT(child.output().find(kClear), picture);
    EXPECT_FALSE(canonical(child.modes()));

    child.type("\x1bOP");
    EXPECT_EQ(child.reported(), "key " + hex(keys::F1));
    child.type("\x1b[B" "8" "\xC3\xA9" "q");
    EXPECT_EQ(child.reported(), "key " + hex(keys::Down));
    EXPECT_EQ(child.reported(), "key " + hex("8"));
    EXPECT_EQ(child.reported(), "key " + hex("\x82"));
    EXPECT_EQ(child.reported(), "key " + hex("q"));
    EXPECT_EQ(child.reported(), "restored");
    int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(child.output().find(kAlternateOff, picture), std::string::npos);
    EXPECT_TRUE(canonical(child.modes()));
}

TEST(TerminalPtyTest, EscAloneArrivesAfterTheEscapeDelayAndTimedWaitsEnd) {
    PtyChild child(25, 80, [](int report) {
        Screen screen;
        screen.printAt(1, 1, "READY");
        auto terminal = Terminal::open(screen, nullptr);
        Clock::time_point start = Clock::now();
        Key none = terminal->keyboard().waitKey(150ms);
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        PtyChild::report(report, none.empty() && waited >= 150 ? "timed out" : "wrong: " + std::to_string(waited));
        PtyChild::reportKey(report, terminal->keyboard().waitKey());
        PtyChild::reportKey(report, terminal->keyboard().waitKey());
        terminal->restore();
        return 0;
    });
    ASSERT_TRUE(child.readUntil("READY"));
    EXPECT_EQ(child.reported(), "timed out");
    child.type("\x1b");
    EXPECT_EQ(child.reported(), "key " + hex(keys::Esc));
    child.type("\x1b[A");
    EXPECT_EQ(child.reported(), "key " + hex(keys::Up));
    child.wait();
}

TEST(TerminalPtyTest, HandOverTakesOverThePictureWithoutClearing) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    PtyChild child(25, 80, [&](int report) {
        ::close(go[1]);
        Screen first;
        first.printAt(1, 1, "FIRST PROGRAM");
        first.printAt(2, 1, "a line both programs show");
        auto terminal = Terminal::open(first, nullptr);
        Key typedAhead = terminal->keyboard().waitKey();
        terminal->prepareHandOver();
        terminal.reset();  // as exec would end it: the terminal is left as it is
        PtyChild::report(report, "handed over");
        char wait;
        [[maybe_unused]] ssize_t n = ::read(go[0], &wait, 1);

        // The next program, with the environment and the picture handed over.
        Screen next = first;
        next.printAt(1, 1, "NEXT ");
        auto taken = Terminal::open(next, &first);
        PtyChild::reportKey(report, typedAhead);
        PtyChild::reportKey(report, taken->keyboard().waitKey());
        PtyChild::reportKey(report, taken->keyboard().waitKey());
        taken->restore();
        return 0;
    });
    ::close(go[0]);
    ASSERT_TRUE(child.readUntil("a line both programs show"));
    child.type("abc");  // typed ahead: "b" and "c" are for the next program
    EXPECT_EQ(child.reported(), "handed over");
    child.readQuiet();
    std::size_t handOver = child.output().size();
    [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
    ::close(go[1]);

    EXPECT_EQ(child.reported(), "key " + hex("a"));
    EXPECT_EQ(child.reported(), "key " + hex("b"));
    EXPECT_EQ(child.reported(), "key " + hex("c"));
    child.wait();
    std::string after = child.output().substr(handOver);
    std::size_t leaving = after.find(kAlternateOff);
    ASSERT_NE(leaving, std::string::npos) << hex(after);
    std::string taking = after.substr(0, leaving);
    EXPECT_EQ(taking.find(kAlternateOn), std::string::npos) << hex(taking);
    EXPECT_EQ(taking.find(kClear), std::string::npos) << hex(taking);
    EXPECT_NE(taking.find("NEXT"), std::string::npos);
    EXPECT_EQ(taking.find("both programs"), std::string::npos);
    EXPECT_LT(taking.size(), 60u) << hex(taking);
    // The last program restores the modes from before the first.
    EXPECT_TRUE(canonical(child.modes()));
}

// A terminal description that has synchronized output (Sync), compiled
// into a directory of its own; empty when tic cannot make it.
std::string syncingTerminfo() {
    const std::string directory = ::testing::TempDir() + "zp-terminfo-" + std::to_string(::getpid());
    const std::string source = directory + ".src";
    std::ofstream(source) << "xterm-zpsync|xterm with synchronized output,\n"
                             "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh%;,\n"
                             "\tuse=xterm-256color,\n";
    const std::string command = "tic -x -o '" + directory + "' '" + source + "' 2>/dev/null";
    const bool made = std::system(command.c_str()) == 0;
    ::unlink(source.c_str());
    return made ? directory : std::string();
}

TEST(TerminalPtyTest, AHandOverIsOneFrameWhereTheTerminalHoldsItsOutput) {
    const std::string terminfo = syncingTerminfo();
    ASSERT_FALSE(terminfo.empty()) << "tic could not compile a description with Sync";
    const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
    for (bool syncs : {true, false}) {
        SCOPED_TRACE(syncs ? "a terminal with Sync" : "xterm-256color, without");
        // The first program's menu box and what is left when it is closed;
        // the next program's picture covers much of where the box was.
        Screen menu;
        menu.color(7, 1);
        menu.clear();
        menu.printAt(1, 1, "FIRST PROGRAM");
        menu.color(0, 7);
        for (int row = 5; row <= 12; ++row) menu.printAt(row, 10, "| a menu item of the box      |");
        Screen closed;
        closed.color(7, 1);
        closed.clear();
        closed.printAt(1, 1, "FIRST PROGRAM");
        Screen next = closed;
        next.color(7, 4);
        for (int row = 4; row <= 14; ++row) next.printAt(row, 5, "   the next program's screen covers the box    ");
        next.printAt(1, 1, "SECOND");

        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        PtyChild child(25, 80, [&](int report) {
            ::close(go[1]);
            if (syncs) {
                ::setenv("TERMINFO", terminfo.c_str(), 1);
                ::setenv("TERM", "xterm-zpsync", 1);
            }
            Screen screen = menu;
            auto terminal = Terminal::open(screen, nullptr);
            terminal->keyboard().waitKey();
            screen = closed;  // the box closed just before the hand-over
            terminal->prepareHandOver();
            terminal.reset();
            PtyChild::report(report, "handed over");
            char wait;
            [[maybe_unused]] ssize_t n = ::read(go[0], &wait, 1);
            Screen taken = next;
            auto second = Terminal::open(taken, &closed);
            second->keyboard().waitKey();
            second->restore();
            return 0;
        });
        ::close(go[0]);
        ASSERT_TRUE(child.readUntil("a menu item of the box")) << child.output();
        child.readQuiet(100ms);
        const std::size_t beforeKey = child.output().size();
        child.type("a");
        EXPECT_EQ(child.reported(), "handed over");
        child.readQuiet(100ms);
        // The first program sends no picture of its own at the hand-over:
        // the box it closed is left to the next program, which covers it.
        const std::string handingOver = child.output().substr(beforeKey);
        EXPECT_EQ(handingOver, syncs ? begin : std::string()) << ::testing::PrintToString(handingOver);
        [[maybe_unused]] ssize_t n = ::write(go[1], "g", 1);
        ::close(go[1]);
        ASSERT_TRUE(child.readUntil("covers the box", beforeKey)) << child.output();
        child.readQuiet(100ms);
        const std::string firstPicture = child.output().substr(beforeKey + handingOver.size());
        if (syncs) {
            // The next program's first picture ends the frame, once, at its end.
            EXPECT_EQ(firstPicture.find(begin), std::string::npos);
            ASSERT_GE(firstPicture.size(), end.size());
            EXPECT_EQ(firstPicture.substr(firstPicture.size() - end.size()), end) << ::testing::PrintToString(firstPicture);
            EXPECT_EQ(firstPicture.find(end), firstPicture.size() - end.size());
        } else {
            EXPECT_EQ(child.output().find("\x1b[?2026"), std::string::npos);
        }
        // And the terminal shows the next program's screen, cell for cell.
        test::TerminalModel terminal;
        terminal.play(child.output());
        EXPECT_EQ(terminal.differences(next, 256), "");
        child.type("q");
        child.wait();
    }
    std::filesystem::remove_all(terminfo);
}

TEST(TerminalPtyTest, WindowTooSmallShowsAMessageAndDropsKeys) {
    PtyChild child(25, 80, echoKeys);
    ASSERT_TRUE(child.readUntil("READY"));
    std::size_t before = child.output().size();
    child.resize(20, 60);
    ASSERT_TRUE(child.readUntil("make it larger", before)) << child.output().substr(before);
    child.type("x");
    child.readQuiet();
    before = child.output().size();
    child.resize(25, 80);
    ASSERT_TRUE(child.readUntil("READY", before)) << child.output().substr(before);
    child.type("yq");
    EXPECT_EQ(child.reported(), "key " + hex("y"));
    EXPECT_EQ(child.reported(), "key " + hex("q"));
    child.wait();
}

TEST(TerminalPtyTest, WindowTooSmallIsLeftWithTheKeysItsMessageNames) {
    struct Case {
        const char* name;
        std::string typed;
    };
    const Case cases[] = {{"F1", "\x1bOP"}, {"Esc", "\x1b"}, {"q", "q"}, {"Q", "Q"}, {"Ctrl-C", "\x03"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run's private block directory, as the suite's start-up registers it.
        std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                          ("zp-pty-small-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        std::ofstream(directory / "block") << "block";
        PtyChild child(24, 80, [&](int report) {
            removeOnTerminatingSignal({directory / "block"}, directory);
            return echoKeys(report);
        });
        ASSERT_TRUE(child.readUntil("quit to the shell")) << child.output();
        EXPECT_NE(child.output().find("F1, Esc, Q or Ctrl-C"), std::string::npos) << child.output();
        std::size_t message = child.output().size();
        child.type("\x1b[B" "2");  // typed blind: dropped
        child.type(c.typed);
        int status = child.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(child.reported(100ms), "(nothing reported)");  // no key reached the program
        EXPECT_NE(child.output().find(kAlternateOff, message), std::string::npos);
        EXPECT_TRUE(canonical(child.modes()));
        EXPECT_FALSE(std::filesystem::exists(directory));
        std::filesystem::remove_all(directory);
    }
}

TEST(TerminalPtyTest, KeysTypedWhileTooSmallAreNotQueuedForTheScreenThatComesBack) {
    PtyChild child(24, 80, echoKeys);
    ASSERT_TRUE(child.readUntil("quit to the shell")) << child.output();
    child.type("\x1b[B" "x" "\r");
    child.readQuiet();
    std::size_t before = child.output().size();
    child.resize(25, 80);
    ASSERT_TRUE(child.readUntil("READY", before)) << child.output().substr(before);
    child.type("yq");
    EXPECT_EQ(child.reported(), "key " + hex("y"));
    EXPECT_EQ(child.reported(), "key " + hex("q"));
    child.wait();
}

TEST(TerminalPtyTest, SignalsThatEndTheProgramRestoreTheTerminal) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        PtyChild child(25, 80, echoKeys);
        ASSERT_TRUE(child.readUntil("READY"));
        std::size_t picture = child.output().size();
        EXPECT_FALSE(canonical(child.modes()));
        ::kill(child.pid(), signal);
        int status = child.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_NE(child.output().find(kAlternateOff, picture), std::string::npos);
        EXPECT_TRUE(canonical(child.modes()));
    }
}

// The state letter of a process ('T': stopped).
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

// A program run by a job-control shell: in a process group of its own, in
// the foreground of the terminal. (A stop signal does not stop a program
// whose group has no such parent: nobody could let it go on.)
int asShellJob(int report, const std::function<int(int)>& program) {
    pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        ::_exit(program(report));
    }
    ::setpgid(job, job);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDIN_FILENO, job);
    PtyChild::report(report, std::to_string(job));
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

TEST(TerminalPtyTest, StoppedProgramGivesTheTerminalBackAndTakesItAgain) {
    PtyChild child(25, 80, [](int report) { return asShellJob(report, echoKeys); });
    pid_t job = std::stoi(child.reported());
    ASSERT_TRUE(child.readUntil("READY"));
    std::size_t picture = child.output().size();
    ::kill(job, SIGTSTP);
    ASSERT_TRUE(child.readUntil(kAlternateOff, picture)) << hex(child.output().substr(picture));
    child.readQuiet(100ms);
    EXPECT_TRUE(canonical(child.modes()));
    EXPECT_EQ(processState(job), 'T');

    std::size_t stopped = child.output().size();
    ::kill(job, SIGCONT);
    ASSERT_TRUE(child.readUntil("READY", stopped)) << hex(child.output().substr(stopped));
    EXPECT_NE(child.output().find(kAlternateOn, stopped), std::string::npos);
    EXPECT_FALSE(canonical(child.modes()));
    child.type("q");
    EXPECT_EQ(child.reported(), "key " + hex("q"));
    EXPECT_EQ(child.reported(), "restored");
    int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(canonical(child.modes()));
}

TEST(TerminalPtyTest, UncaughtExceptionAndExitRestoreTheTerminal) {
    struct Ending {
        const char* what;
        std::function<void()> end;
    };
    const Ending endings[] = {
        {"uncaught exception", [] { std::terminate(); }},
        {"exit without restore", [] { std::exit(0); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        PtyChild child(25, 80, [&](int) {
            Screen screen;
            screen.printAt(1, 1, "READY");
            auto terminal = Terminal::open(screen, nullptr);
            terminal->display().show(screen);
            ending.end();
            return 1;
        });
        ASSERT_TRUE(child.readUntil("READY"));
        child.wait();
        EXPECT_NE(child.output().find(kAlternateOff), std::string::npos);
        EXPECT_TRUE(canonical(child.modes()));
    }
}

}  // namespace
}  // namespace zp

namespace zp {
namespace {

// A terminal that cannot take the picture at once (the other end reads
// nothing for a while, the program's output does not block) gets all of it
// once it reads again: no byte is dropped and taken as shown. The output
// goes through a small pipe here, which, unlike a pty, holds what it holds
// until it is read.
TEST(TerminalPtyTest, AWriteTheTerminalCannotTakeAtOnceIsWaitedFor) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    ASSERT_GE(::fcntl(output[0], F_SETPIPE_SZ, 4096), 0);
    const std::string painted = ::testing::TempDir() + "zp-painted-" + std::to_string(::getpid());
    ::unlink(painted.c_str());
    PtyChild child(25, 80, [&](int report) {
        Screen screen;
        auto terminal = Terminal::open(screen, nullptr);
        ::close(output[0]);
        ::fcntl(output[1], F_SETFL, O_NONBLOCK);
        ::dup2(output[1], STDOUT_FILENO);
        for (int round = 0; round < 60; ++round) {
            for (int row = 1; row <= 25; ++row)
                for (int col = 1; col <= 80; ++col)
                    // Every cell changes each round, and no row of one picture is a row of
                    // the next: the terminal's scroll cannot stand in for sending them.
                    screen.setCell(row, col, Cell{static_cast<std::uint8_t>('A' + (round * 7 + row * col) % 26), 7});
            terminal->keyboard().waitKey(1ms);  // shows the picture
        }
        screen.printAt(12, 30, "ALL SHOWN");
        terminal->keyboard().waitKey(1ms);
        std::ofstream(painted) << "painted";
        PtyChild::report(report, "painted");
        terminal->keyboard().waitKey();
        return 0;
    });
    ::close(output[1]);
    // Nothing is read until the program has painted, or has waited a while
    // for the terminal to read (as it does when it waits for it).
    for (int i = 0; i < 100 && ::access(painted.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(20ms);
    ::unlink(painted.c_str());
    std::string received;
    char buffer[4096];
    while (received.find("ALL SHOWN") == std::string::npos) {
        struct pollfd readable = {output[0], POLLIN, 0};
        if (::poll(&readable, 1, 5000) <= 0) break;
        const ssize_t n = ::read(output[0], buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    EXPECT_NE(received.find("ALL SHOWN"), std::string::npos) << "the last picture was lost";
    // Each of the 60 pictures changed all 2000 cells: each reached the terminal.
    EXPECT_GE(received.size(), 60u * 2000u) << "pictures were dropped";
    EXPECT_EQ(child.reported(), "painted");
    child.type("q");
}

// A terminal every write to fails is gone, as a hung-up one is: the program
// ends, instead of going on to show pictures nobody sees.
TEST(TerminalPtyTest, ATerminalThatKeepsFailingIsTreatedAsGone) {
    PtyChild child(25, 80, [](int report) {
        Screen screen;
        screen.printAt(1, 1, "READY");
        auto terminal = Terminal::open(screen, nullptr);
        terminal->keyboard().waitKey(0ms);
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
        screen.printAt(2, 1, "NEVER SEEN");
        terminal->keyboard().waitKey(0ms);
        PtyChild::report(report, "went on");
        return 0;
    });
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    EXPECT_EQ(child.reported(100ms), "(nothing reported)");
}

// A tab of the browser gateway that reattaches is a new terminal of the same
// size: SIGWINCH alone must bring the whole picture back, and with it the
// cursor's state, which the new terminal does not share.
TEST(TerminalPtyTest, ResizeSignalAtTheSameSizeRepaintsTheWholeScreenAndTheCursorState) {
    PtyChild child(25, 80, echoKeys);
    ASSERT_TRUE(child.readUntil("READY"));
    child.readQuiet();
    const std::size_t before = child.output().size();
    ::kill(child.pid(), SIGWINCH);
    ASSERT_TRUE(child.readUntil("READY", before)) << child.output().substr(before);
    child.readQuiet();
    const std::string repaint = child.output().substr(before);
    EXPECT_NE(repaint.find(kClear), std::string::npos) << hex(repaint);
    EXPECT_NE(repaint.find("\x1b[?25"), std::string::npos) << "the cursor's state was not sent again: " << hex(repaint);
    child.type("q");
    EXPECT_EQ(child.reported(), "key " + hex("q"));
    child.wait();
}

}  // namespace
}  // namespace zp
