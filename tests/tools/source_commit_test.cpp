// The build's script that names the commit the sources are at, as every
// program's --version shows it, run on work trees made for the test.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/program_fixture.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

// Twelve hex digits.
bool isCommit(const std::string& text) {
    return text.size() == 12 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string quoted(const std::string& text) { return "'" + text + "'"; }
std::string quoted(const fs::path& path) { return quoted(path.string()); }

class SourceCommitTest : public ::testing::Test {
protected:
    // What the script writes for the sources in `sources`.
    std::string commitOf(const fs::path& sources, const std::string& given = "") const {
        EXPECT_EQ(shell("cmake -DSOURCE_DIR=" + quoted(sources) + " -DOUTPUT=" + quoted(output()) +
                        (given.empty() ? "" : " -DGIVEN=" + quoted(given)) + " -P " +
                        quoted(fs::path(ZP_SOURCE_DIR) / "tools" / "source_commit.cmake")),
                  0);
        const std::string text = testing::fileText(output());
        const std::size_t start = text.find("return \"");
        const std::size_t end = start == std::string::npos ? start : text.find('"', start + 8);
        if (end == std::string::npos) return "(none in: " + text + ")";
        return text.substr(start + 8, end - start - 8);
    }
    std::string git(const std::string& words) const {
        return "git -C " + quoted(tree()) + " -c user.name=zp -c user.email=zp@localhost " + words;
    }
    fs::path tree() const { return directory.path() / "tree"; }
    fs::path output() const { return directory.path() / "source_commit.cpp"; }

    testing::TemporaryDirectory directory;
};

TEST_F(SourceCommitTest, NamesTheCommitOfTheSourcesOwnWorkTree) {
    fs::create_directories(tree() / "src");
    testing::putFile(tree() / "src" / "a.cpp", Bytes{'a'});
    EXPECT_EQ(commitOf(tree()), "unknown");
    // A source archive's build told its commit; nothing else than a name of one.
    EXPECT_EQ(commitOf(tree(), "1.4-3a9f"), "1.4-3a9f");
    EXPECT_EQ(commitOf(tree(), "x\";system(\"id"), "unknown");
    if (shell("git --version") != 0) GTEST_SKIP() << "no git";

    ASSERT_EQ(shell(git("init -q") + " && " + git("add .") + " && " + git("commit -q -m first")), 0);
    const std::string commit = commitOf(tree());
    EXPECT_TRUE(isCommit(commit)) << commit;
    // The file is written only when what it says changes.
    fs::last_write_time(output(), fs::last_write_time(output()) - std::chrono::hours(1));
    struct stat before {};
    ASSERT_EQ(::stat(output().c_str(), &before), 0);
    EXPECT_EQ(commitOf(tree()), commit);
    struct stat again {};
    ::stat(output().c_str(), &again);
    EXPECT_EQ(again.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // A tree inside another's work tree is not that tree's commit.
    EXPECT_EQ(commitOf(tree() / "src"), "unknown");

    testing::putFile(tree() / "src" / "a.cpp", Bytes{'b'});
    EXPECT_EQ(commitOf(tree()), commit + "+changes");
    ASSERT_EQ(shell(git("commit -q -a -m second")), 0);
    const std::string second = commitOf(tree());
    EXPECT_TRUE(isCommit(second)) << second;
    EXPECT_NE(second, commit);
}

}  // namespace
}  // namespace zp
