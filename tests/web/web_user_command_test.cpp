// zpctl web-user, run as a user runs it: passwords from standard input,
// never from the command line; the users file private and whole.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "web/password_hash.h"
#include "web/web_users.h"

namespace zp::web {
namespace {

namespace fs = std::filesystem;

// Runs the built zpctl program through the shell against a new installation in a temporary
// directory, and judges it by exit status, output and the users file it leaves. The fixture's
// zpctl helper hands over standard input and collects both output streams through files beside the
// installation. What the command stored is then read back with the library's own reader and
// password check. The installation is made anew for each test, so no test depends on another's
// users.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

class WebUserCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zp-web-user-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        inst_ = dir_ / "inst";
        // A failed assertion here skips the test body, so no test runs against an installation
        // that was not made.
        ASSERT_EQ(std::system(("'" ZP_BIN_DIR "/zpctl' init '" + inst_.string() + "' >/dev/null 2>&1").c_str()), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string slurp(const fs::path& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // zpctl web-user ARGS with `input` on standard input.
    Ran zpctl(const std::string& args, const std::string& input) {
        // The temporary stream is closed at the end of this statement, so the input is on file
        // before the shell opens it.
        std::ofstream(dir_ / "in") << input;
        // args reach the shell unquoted, so a case can pass several words, or quote one itself as
        // 'car ol' does.
        const std::string command = "'" ZP_BIN_DIR "/zpctl' web-user -C '" + inst_.string() + "' " + args + " <'" +
                                    (dir_ / "in").string() + "' >'" + (dir_ / "out").string() + "' 2>'" +
                                    (dir_ / "err").string() + "'";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code; -1 stands for a run that did not exit
        // normally and equals no status the tests expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
    }
    std::vector<WebUser> users() { return readUsersFile(usersFileOf(inst_)); }

    fs::path dir_;
    fs::path inst_;
};

TEST_F(WebUserCommandTest, AddChangeListAndRemoveUsers) {
    EXPECT_EQ(zpctl("add alice", "alice-password\n").status, 0);
    Ran added = zpctl("add bob", "bob-password\r\n");
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "added bob\n");
    struct stat info {};
    ASSERT_EQ(::stat(usersFileOf(inst_).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600);
    EXPECT_EQ(zpctl("list", "").out, "alice\nbob\n");
    ASSERT_EQ(users().size(), 2u);
    EXPECT_TRUE(passwordMatches(users()[0].hash, "alice-password"));
    EXPECT_TRUE(passwordMatches(users()[1].hash, "bob-password")) << "the line's CR belongs to no password";
    // Both passwords contain the word "password", so one search covers the two.
    const std::string file = slurp(usersFileOf(inst_));
    EXPECT_EQ(file.find("password"), std::string::npos) << "a password is stored readable";

    EXPECT_EQ(zpctl("passwd alice", "a-new-password\n").status, 0);
    // alice is still at index 0: a new password keeps her place in the file.
    EXPECT_TRUE(passwordMatches(users()[0].hash, "a-new-password"));
    EXPECT_FALSE(passwordMatches(users()[0].hash, "alice-password"));
    EXPECT_EQ(zpctl("remove alice", "").out, "removed alice\n");
    EXPECT_EQ(zpctl("list", "").out, "bob\n");
}

TEST_F(WebUserCommandTest, RefusalsChangeNothing) {
    ASSERT_EQ(zpctl("add alice", "alice-password\n").status, 0);
    const std::string before = slurp(usersFileOf(inst_));
    struct Case {
        std::string args;
        std::string input;
        int status;
        std::string says;
    };
    // Status 2 is for a command put wrongly, 1 for a well-formed one refused because of the users
    // or the password: "short" has 5 characters where 8 are needed.
    for (const Case& c : std::vector<Case>{
             {"add alice secret-password", "", 2, "never given on the command line"},
             {"passwd alice secret-password", "", 2, "never given on the command line"},
             {"add alice", "other-password\n", 1, "is a user already"},
             {"passwd carol", "carol-password\n", 1, "is not a user"},
             {"remove carol", "", 1, "is not a user"},
             {"add carol", "short\n", 1, "at least 8 characters"},
             {"add carol", "", 1, "no password was given"},
             {"add 'car ol'", "carol-password\n", 2, "is no user name"},
             {"add", "", 2, "needs a NAME"},
             {"rename alice", "", 2, "unknown command"},
             {"list alice", "", 2, "takes no NAME"},
         }) {
        Ran run = zpctl(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(slurp(usersFileOf(inst_)), before) << c.args;
    }
    // Without its ZPD000 the directory no longer counts as an installation, even though the users
    // file is still there.
    fs::remove(inst_ / "ZPD000");
    EXPECT_NE(zpctl("list", "").err.find("no installation"), std::string::npos);
}

TEST_F(WebUserCommandTest, AUsersFileOthersCouldReadIsNotUsed) {
    ASSERT_EQ(zpctl("add alice", "alice-password\n").status, 0);
    ::chmod(usersFileOf(inst_).c_str(), 0644);
    Ran run = zpctl("add bob", "bob-password\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("mode 0600"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zp::web
