// The users file of the gateway: its lines, its privacy, its changes.

#include "web/web_users.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zp::web {
namespace {

namespace fs = std::filesystem;

// Tests the users file library directly, without the zpctl program: which names and lines it
// accepts, which file modes it refuses, and how changes are made. The fixture gives each test an
// empty temporary directory, so the users file does not exist until a test writes it or
// changeUsersFile makes it. The write helper plants a file with a chosen mode, and the mode helper
// reads back the one a change left. The last test forks real processes, because the changes must
// exclude one another between programs.
class UsersFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zp-web-users-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = usersFileOf(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const std::string& text, mode_t mode) {
        std::ofstream(file_) << text;
        ::chmod(file_.c_str(), mode);
    }
    mode_t mode() const {
        struct stat info {};
        ::stat(file_.c_str(), &info);
        return info.st_mode & 07777;
    }
    fs::path dir_;
    fs::path file_;
};

TEST(WebUsersTest, NamesAreShortAndPlain) {
    // The longest good name has 32 characters, and the last bad one below has 33, so the two mark
    // the limit from both sides.
    for (const char* good : {"alice", "a", "Bob.Smith", "store-7_manager", "0day", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_TRUE(validUserName(good)) << good;
    for (const char* bad : {"", ".alice", "-x", "_x", "al ice", "al:ice", "alice\n", "ä", "a/b", "x=y",
                            "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_FALSE(validUserName(bad)) << bad;
}

TEST(WebUsersTest, LinesAreNameColonHashAndBadOnesAreNamed) {
    // The blank line is skipped, and only the first colon separates: bob's hash keeps its own
    // colon and the CR before the newline.
    const std::vector<WebUser> users = parseUsers("alice:$argon2id$x\n\nbob:$argon2id$y:z\r\n");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], (WebUser{"alice", "$argon2id$x"}));
    EXPECT_EQ(users[1].hash, "$argon2id$y:z\r") << "the hash is kept as it is";
    EXPECT_EQ(parseUsers(formatUsers(users)), users);
    // The last of these is well formed line by line, but names alice twice.
    for (const char* bad : {"alice", "alice:", ":hash", "al ice:hash", "alice:h\nalice:g"}) {
        try {
            parseUsers(bad);
            // Reached only when parseUsers did not throw.
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("line "), std::string::npos) << error.what();
        }
    }
}

TEST_F(UsersFileTest, AMissingFileHasNoUsersAndAFileOthersCouldReadIsRefused) {
    EXPECT_TRUE(readUsersFile(file_).empty());
    write("alice:h\n", 0600);
    EXPECT_EQ(findUser(file_, "alice")->hash, "h");
    EXPECT_FALSE(findUser(file_, "bob"));
    // Each mode adds a single bit to 0600: read for the group, read for others, write for the
    // group, write for others.
    for (mode_t open : {0640, 0604, 0620, 0602}) {
        ::chmod(file_.c_str(), open);
        EXPECT_THROW(readUsersFile(file_), std::runtime_error) << std::oct << open;
    }
    ::chmod(file_.c_str(), 0600);
    const fs::path real = dir_ / "elsewhere";
    // The file has mode 0600 again by now, so only the link can be the cause of the refusals
    // below.
    fs::rename(file_, real);
    fs::create_symlink(real, file_);
    EXPECT_THROW(readUsersFile(file_), std::runtime_error) << "a link is followed";
    EXPECT_THROW(changeUsersFile(file_, [](std::vector<WebUser>&) {}), std::runtime_error);
}

TEST_F(UsersFileTest, AChangeMakesThePrivateFileAndAFailedChangeLeavesIt) {
    changeUsersFile(file_, [](std::vector<WebUser>& users) { users.push_back({"alice", "h1"}); });
    EXPECT_EQ(mode(), 0600);
    changeUsersFile(file_, [](std::vector<WebUser>& users) { users.push_back({"bob", "h2"}); });
    // Checked again because the second change meets an existing file, where the first had to
    // create one.
    EXPECT_EQ(mode(), 0600);
    EXPECT_EQ(readUsersFile(file_), (std::vector<WebUser>{{"alice", "h1"}, {"bob", "h2"}}));
    EXPECT_THROW(changeUsersFile(file_,
                                 [](std::vector<WebUser>& users) {
                                     // The list is emptied before the throw, so the test would
                                     // notice if a half-made change were written.
                                     users.clear();
                                     throw std::runtime_error("changed my mind");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(readUsersFile(file_).size(), 2u);
    // The users file must be the directory's only entry: no temporary or lock file may stay after
    // good or failed changes.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path(), file_) << "left behind: " << entry.path();
}

TEST_F(UsersFileTest, ChangesAtTheSameTimeAreMadeOneAfterTheOther) {
    constexpr int kChangers = 8;
    std::vector<pid_t> children;
    for (int i = 0; i < kChangers; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            // The child must end in _exit on both paths: returning would run the rest of the test
            // and TearDown, which removes the directory the others still use.
            try {
                changeUsersFile(file_, [i](std::vector<WebUser>& users) {
                    ::usleep(20000);  // long enough for the others to try meanwhile
                    users.push_back({"user" + std::to_string(i), "h"});
                });
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // All 8 users must be there. Had two children read the same old list, the later write would
    // have dropped the earlier one's user.
    EXPECT_EQ(readUsersFile(file_).size(), static_cast<std::size_t>(kChangers)) << "a change was lost";
}

}  // namespace
}  // namespace zp::web
