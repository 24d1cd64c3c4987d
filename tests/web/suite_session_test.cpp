// A suite in a pty, with a stand-in program: its terminal and environment,
// the hang-up, and output paced by what the client takes.

#include "web/suite_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <fstream>

#include "web/suite_process.h"

namespace zp::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SuiteEnvironmentTest, ARunOfItsOwnWithTheTerminalLocaleAndOperatorSet) {
    const std::vector<std::string> inherited = {
        "PATH=/usr/bin", "ZP_COMMON=/tmp/x/ZPCOMMON", "ZP_COMMON_TEMP=/tmp/x", "ZP_TTY_STATE=abc", "TERM=dumb",
        "LANG=de_DE.ISO-8859-1", "LC_CTYPE=C", "ZP_OPERATOR=mallory", "ZP_PRINTER=file:/tmp/p", "HOME=/root",
        "ZP_SCREEN_PICTURE=/tmp/s", "NOEQUALS"};
    const std::vector<std::string> expected = {"PATH=/usr/bin",       "ZP_PRINTER=file:/tmp/p", "HOME=/root",
                                               "TERM=xterm-256color", "LANG=C.UTF-8",           "LC_ALL=C.UTF-8",
                                               "ZP_OPERATOR=alice"};
    EXPECT_EQ(suiteEnvironment(inherited, "alice"), expected);
}

class SuiteSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zp-web-session-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A stand-in for zp0copyr: a shell script.
    fs::path program(const std::string& script) {
        const fs::path path = dir_ / "zp0copyr";
        std::ofstream(path) << "#!/bin/sh\n" << script;
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    SuiteProcess start(const std::string& script, int rows = 25, int columns = 80) {
        return startSuiteProcess(SuiteStart{dir_, program(script), "alice", rows, columns});
    }
    void runFor(std::chrono::milliseconds time) {
        io_.restart();
        io_.run_for(time);
    }
    template <class Predicate>
    bool runUntil(Predicate done, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) runFor(10ms);
        return done();
    }

    fs::path dir_;
    boost::asio::io_context io_;
};

// A client that keeps what it is sent and takes it only when told.
class SlowClient : public TerminalClient {
public:
    std::uint64_t id() const override { return 1; }
    void sendOutput(std::string_view bytes, std::function<void()> taken) override {
        received += bytes;
        ++pieces;
        waiting.push_back(std::move(taken));
    }
    void letGo(std::string notice) override { notices.push_back(std::move(notice)); }
    void takeAll() {
        std::vector<std::function<void()>> now = std::move(waiting);
        waiting.clear();
        for (auto& taken : now) taken();
    }
    std::string received;
    int pieces = 0;
    std::vector<std::function<void()>> waiting;
    std::vector<std::string> notices;
};

struct Ending {
    bool ended = false;
    int status = 0;
};

std::shared_ptr<SuiteSession> session(boost::asio::io_context& io, SuiteProcess process, Ending& ending) {
    return std::make_shared<SuiteSession>(io, "alice", process, [&ending](SuiteSession&, int status) {
        ending.ended = true;
        ending.status = status;
    });
}

TEST_F(SuiteSessionTest, TheSuiteRunsInTheInstallationWithThePtyAsItsControllingTerminal) {
    Ending ending;
    auto suite = session(io_, start("stty size; echo \"op=$ZP_OPERATOR term=$TERM dir=$(pwd)\"; "
                                    "ps -o sid=,tty= -p $$; read line; echo \"got=$line\"; exit 3\n",
                                    30, 100),
                         ending);
    auto client = std::make_shared<SlowClient>();
    suite->attach(client, 30, 100, false);
    suite->begin();
    const auto taking = [&] {
        client->takeAll();
        return client->received.find("op=") != std::string::npos;
    };
    ASSERT_TRUE(runUntil(taking)) << client->received;
    EXPECT_NE(client->received.find("30 100"), std::string::npos) << client->received;
    EXPECT_NE(client->received.find("op=alice term=xterm-256color dir=" + dir_.string()), std::string::npos);
    suite->input("hello\r", nullptr);
    ASSERT_TRUE(runUntil([&] {
        client->takeAll();
        return ending.ended;
    })) << client->received;
    EXPECT_NE(client->received.find("got=hello"), std::string::npos) << client->received;
    EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 3);
    // Its own session, led by the suite, on the pty.
    EXPECT_NE(client->received.find(std::to_string(suite->pid()) + " pts/"), std::string::npos) << client->received;
    EXPECT_EQ(client->notices, std::vector<std::string>{R"({"type":"ended"})"});
}

TEST_F(SuiteSessionTest, OutputWaitsForTheClientToTakeItAndNothingPilesUp) {
    Ending ending;
    // Far more than the pty and the session's buffer hold.
    auto suite = session(io_, start("head -c 1000000 /dev/zero | tr '\\0' x; echo; echo END; sleep 30\n"), ending);
    auto client = std::make_shared<SlowClient>();
    suite->attach(client, 25, 80, false);
    suite->begin();
    runFor(300ms);
    EXPECT_EQ(client->pieces, 1) << "the pty was read again before the client took the last piece";
    EXPECT_LE(client->received.size(), SuiteSession::kOutputBuffer);
    for (int round = 0; round < 3; ++round) {
        client->takeAll();
        runFor(100ms);
        EXPECT_EQ(client->pieces, round + 2);
    }
    // Taken as it comes, all of it arrives.
    ASSERT_TRUE(runUntil([&] {
        client->takeAll();
        return client->received.find("END") != std::string::npos;
    }, 20000ms));
    EXPECT_GE(client->received.size(), 1000000u);
    suite->hangUp();
    ASSERT_TRUE(runUntil([&] { return ending.ended; }));
}

TEST_F(SuiteSessionTest, WithoutAClientOutputIsDroppedAndAHangUpEndsTheWholeGroup) {
    Ending ending;
    // The suite and a program it started, which must end with it.
    auto suite = session(io_, start("echo $$ > pids; sleep 60 & echo $! >> pids; "
                                    "trap 'echo hung up > hup; exit 129' HUP; "
                                    "while :; do echo output; sleep 0.01; done\n"),
                         ending);
    suite->begin();
    ASSERT_TRUE(runUntil([&] { return fs::exists(dir_ / "pids") && fs::file_size(dir_ / "pids") > 4; }));
    runFor(200ms);  // nobody reads: the suite does not block on its writes
    suite->hangUp();
    ASSERT_TRUE(runUntil([&] { return ending.ended; }));
    EXPECT_TRUE(fs::exists(dir_ / "hup"));
    std::ifstream pids(dir_ / "pids");
    pid_t shell = 0, background = 0;
    pids >> shell >> background;
    EXPECT_EQ(shell, suite->pid());
    ASSERT_GT(background, 0);
    ASSERT_TRUE(runUntil([&] { return ::kill(background, 0) != 0; })) << "a program of the suite outlived the hang-up";
}

TEST_F(SuiteSessionTest, AttachingAsksForAWholeRepaintEvenAtTheSameSize) {
    Ending ending;
    auto suite = session(io_, start("trap 'echo repaint' WINCH; echo ready; while :; do sleep 0.05; done\n"), ending);
    auto client = std::make_shared<SlowClient>();
    suite->attach(client, 25, 80, false);
    suite->begin();
    const auto received = [&](const char* text) {
        return runUntil([&] {
            client->takeAll();
            return client->received.find(text) != std::string::npos;
        });
    };
    ASSERT_TRUE(received("ready"));
    suite->detach();
    auto again = std::make_shared<SlowClient>();
    client = again;
    suite->attach(again, 25, 80, true);
    EXPECT_TRUE(received("repaint"));
    suite->hangUp();
    ASSERT_TRUE(runUntil([&] { return ending.ended; }));
}

}  // namespace
}  // namespace zp::web
