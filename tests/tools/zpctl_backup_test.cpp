/*
 * Runs the backup, verify and restore commands in-process against a demo installation and checks
 * their exit status, messages and files on disk. Each test starts from the fixture's installation
 * with a small journal added, makes an archive of it, and feeds that archive, or a damaged copy of
 * it, to the other commands. The refusal cases also check what is left behind: an existing file
 * unchanged, no half-made archive, no restored directory. The last test uses a second process,
 * because the backup has to meet a file lock it does not hold itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/demo_installation.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;

using testing::CommandRun;

template <typename Command>
CommandRun run(Command command, const Args& args) {
    return testing::runCommand(command, args);
}

// Every regular file under a directory, by its name inside it, with its bytes.
std::map<std::string, Bytes> filesUnder(const fs::path& directory) {
    // Names are relative to the directory, so trees at different places compare equal when their
    // contents do. is_regular_file() follows links, hence the separate symlink check. Empty
    // directories leave no entry, so a comparison of two maps does not see them.
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), directory).generic_string()] = fileBytes(entry.path());
    return files;
}

class BackupTest : public testing::DemoInstallationTest {
protected:
    BackupTest() {
        // The line is 36 characters and a newline, the 37 bytes the first test looks for in the
        // backup's output. Changing this text means changing that number.
        const std::string journal = "{\"time\":\"2027-01-02T10:00:00+00:00\"}\n";
        putFile(suite() / "data" / "ZPDAUDIT", Bytes(journal.begin(), journal.end()));
    }
    fs::path archive() const { return root.path() / "backup.tar.gz"; }
};

TEST_F(BackupTest, ARestoredInstallationHoldsEveryFileOfTheBackupByteForByte) {
    const CommandRun backup = run(backupCommand, {"-C", suite().string(), "-o", archive().string()});
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_NE(backup.out.find("(journal 37 bytes)"), std::string::npos) << backup.out;
    const CommandRun verify = run(verifyCommand, {archive().string()});
    EXPECT_EQ(verify.status, 0) << verify.err;
    const fs::path restored = root.path() / "restored";
    const CommandRun restore = run(restoreCommand, {archive().string(), restored.string()});
    ASSERT_EQ(restore.status, 0) << restore.err;
    // Comparing the maps fails on a missing file, an extra one or a differing byte.
    EXPECT_EQ(filesUnder(restored), filesUnder(suite()));
    // Nothing of the work in progress stays beside it.
    for (const auto& entry : fs::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().find(".zp-"), std::string::npos) << entry.path();
}

TEST_F(BackupTest, ABackupNeverReplacesAFileAndARestoreMakesOnlyANewInstallation) {
    putFile(archive(), Bytes{'x'});
    const CommandRun backup = run(backupCommand, {"-C", suite().string(), "-o", archive().string()});
    EXPECT_EQ(backup.status, 1);
    EXPECT_NE(backup.err.find("is already there"), std::string::npos) << backup.err;
    EXPECT_EQ(fileBytes(archive()), Bytes{'x'});
    // The file has to go first, since the backup has just refused to write over it.
    fs::remove(archive());
    ASSERT_EQ(run(backupCommand, {"-C", suite().string(), "-o", archive().string()}).status, 0);
    const CommandRun restore = run(restoreCommand, {archive().string(), suite().string()});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find("is not an empty directory"), std::string::npos) << restore.err;
}

TEST_F(BackupTest, VerifyAndRestoreRefuseAnArchiveThatDisagreesWithItsManifestOrLeavesItsDirectory) {
    ASSERT_EQ(run(backupCommand, {"-C", suite().string(), "-o", archive().string()}).status, 0);
    const fs::path unpacked = root.path() / "unpacked";
    fs::create_directory(unpacked);
    const auto shell = [](const std::string& command) { return std::system(command.c_str()); };
    ASSERT_EQ(shell("tar -xzf " + archive().string() + " -C " + unpacked.string()), 0);
    struct Case {
        const char* what;
        std::string change;  // run in the unpacked archive
        const char* said;
    };
    // Each change touches only data/ and leaves the manifest as it was packed. The first makes
    // ZPD010 one byte longer, the second adds a name the manifest lacks, and the third adds a
    // link, which tar stores as a link.
    const std::vector<Case> cases = {
        {"a changed file", "printf X >> data/ZPD010", "data/ZPD010 has"},
        {"a file added", "echo extra > data/EXTRA", "data/EXTRA is not in the manifest"},
        {"a member outside", "ln -s ../../outside data/LINK", "holds something other than a file"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of the unpacked archive. Otherwise the longer ZPD010
        // of the first case would still be there in the second, and verify could report that
        // instead of the added file.
        const fs::path work = root.path() / "work";
        fs::remove_all(work);
        ASSERT_EQ(shell("cp -a " + unpacked.string() + " " + work.string()), 0);
        ASSERT_EQ(shell("cd " + work.string() + " && " + c.change), 0);
        const fs::path tampered = root.path() / "tampered.tar.gz";
        fs::remove(tampered);
        ASSERT_EQ(shell("cd " + work.string() + " && tar -czf " + tampered.string() + " *"), 0);
        const CommandRun verify = run(verifyCommand, {tampered.string()});
        EXPECT_EQ(verify.status, 1) << c.what;
        EXPECT_NE(verify.err.find(c.said), std::string::npos) << c.what << ": " << verify.err;
        const fs::path restored = root.path() / "restored";
        const CommandRun restore = run(restoreCommand, {tampered.string(), restored.string()});
        EXPECT_EQ(restore.status, 1) << c.what;
        // The refused restore must not leave even the directory, and the next case restores to the
        // same path.
        EXPECT_FALSE(fs::exists(restored)) << c.what;
    }
}

TEST_F(BackupTest, ABackupWaitsForASaveInProgressAndGivesUpAfterItsTimeLimit) {
    const fs::path locked = suite() / "data" / "ZPD050";
    // The pipe is made before the fork so that both processes share it; the child writes one byte
    // once it has asked for the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The lock needs a process of its own, because fcntl record locks do not conflict within one
    // process. The child leaves by _exit, which ends the lock and skips the destructors that
    // belong to the parent's test.
    const pid_t saver = ::fork();
    if (saver == 0) {
        // Another program's save: a write lock on one record for a moment.
        const int fd = ::open(locked.c_str(), O_RDWR);
        struct flock record {};
        record.l_type = F_WRLCK;
        record.l_whence = SEEK_SET;
        // With l_start zero the lock covers bytes 0 to 9, so the backup has to notice a lock on
        // just part of the file.
        record.l_len = 10;
        ::fcntl(fd, F_SETLK, &record);
        (void)!::write(ready[1], "x", 1);
        ::usleep(600 * 1000);
        ::_exit(0);
    }
    char byte;
    // Blocks until the child's byte arrives; without it the first backup could run before the lock
    // was taken.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const CommandRun impatient = run(backupCommand, {"-C", suite().string(), "-o", archive().string(), "--wait", "0"});
    EXPECT_EQ(impatient.status, 1);
    EXPECT_NE(impatient.err.find("data/ZPD050 is still being saved by another program"), std::string::npos)
        << impatient.err;
    EXPECT_FALSE(fs::exists(archive()));
    // The child holds the lock for about 0.6 seconds, well inside the limit of 10, so this run
    // succeeds by waiting.
    const CommandRun patient = run(backupCommand, {"-C", suite().string(), "-o", archive().string(), "--wait", "10"});
    EXPECT_EQ(patient.status, 0) << patient.err;
    int status = 0;
    ::waitpid(saver, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace zp::tools
