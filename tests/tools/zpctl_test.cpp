#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <iterator>
#include <sstream>

#include "file_reset/file_reset.h"
#include "file_reset/layouts.h"
#include "library/encoding.h"
#include "library/text.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/files/bytes.h"
#include "platform/files/text_file.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "system_options/layouts.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"
#include "tools/program_source.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;



// A line break at the end of the text starts no further line, so the size of the result is the
// number of lines a command printed: "a\nb\n" gives two entries, and empty text gives none.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Output and error text are kept apart, so that a test can require a message in one and its
// absence from the other.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Catches nothing: an exception from initCommand passes straight through to the test. The full
// disk test relies on this to read the error number.
CommandRun init(const Args& args) {
    std::ostringstream out, err;
    const int status = initCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// Passes the file name as the sole argument. Tests that need options, such as --type, call
// dumpCommand themselves.
CommandRun dump(const fs::path& file) {
    std::ostringstream out, err;
    const int status = dumpCommand({file.string()}, out, err);
    return {status, out.str(), err.str()};
}

// An installation directory and a directory of built programs, some of them.
class InitTest : public ::testing::Test {
protected:
    // Three programs are put here and zp0005 is deliberately not among them, so that a plain init
    // meets a program that was not built. The content is two bytes, enough to compare copies but
    // nothing that could be run; the test that runs a program writes its own.
    InitTest() {
        for (const char* program : {"zp0copyr", "zp0000", "zp0150"}) putFile(bin.path() / program, Bytes{'#', '!'});
    }
    // The name inside root is not created here: init has to make it, and some tests first put a
    // directory or a file there themselves.
    fs::path dir() const { return root.path() / "suite"; }
    // Options go between the source directory and the target, which stays last. A test that needs
    // another source of programs must call init directly, since this one names bin each time.
    CommandRun initWith(std::vector<std::string> options) {
        options.insert(options.begin(), {"--programs-from", bin.path().string()});
        options.push_back(dir().string());
        return init(options);
    }

    // The installation is the one thing expected in root unless a test adds to it. Listing root
    // therefore shows whatever an init left beside its target.
    testing::TemporaryDirectory root;
    testing::TemporaryDirectory bin;
};

TEST_F(InitTest, MakesAnEmptyInstallationWithTheProgramsLinked) {
    const CommandRun run = initWith({});
    ASSERT_EQ(run.status, 0) << run.err;

    const Bytes drives = fileBytes(dir() / "ZPD000");
    ASSERT_EQ(drives.size(), 128u);
    const ConstRecordView record(drives);
    // Texts are compared at the full field width of 20, so the padding behind the path is checked
    // as well as the path.
    EXPECT_EQ(record.text(driveSpecRecord::dataPath), fitText("data\\", 20));
    EXPECT_EQ(record.text(driveSpecRecord::accountingPath), fitText("acct\\", 20));
    EXPECT_EQ(record.text(driveSpecRecord::programPath), fitText(".\\", 20));
    EXPECT_EQ(record.text(driveSpecRecord::spreadsheetPath), fitText("sheets\\", 20));
    EXPECT_TRUE(fs::is_directory(dir() / "data"));
    EXPECT_TRUE(fs::is_empty(dir() / "data") == false);  // zp0copyr is there

    // The programs of a build directory are brought into the installation,
    // and their names link there.
    EXPECT_EQ(fs::read_symlink(dir() / "zp0150"), fs::path(".zp-programs/zp0150"));
    EXPECT_EQ(fs::read_symlink(dir() / "zp0copyr"), fs::path(".zp-programs/zp0copyr"));
    // A relative link is resolved from the directory that holds it. From data the way to the
    // copies leads up one level first, while the links at the top name .zp-programs directly.
    EXPECT_EQ(fs::read_symlink(dir() / "data" / "zp0copyr"), fs::path("../.zp-programs/zp0copyr"));
    EXPECT_EQ(fileBytes(dir() / ".zp-programs" / "zp0150"), fileBytes(bin.path() / "zp0150"));
    // symlink_status looks at the link itself. A plain exists would follow it and answer false for
    // a dangling link too, so it could not tell "no link" from "a link to nothing".
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "zp0005")));  // not built: no dangling link
    EXPECT_NE(run.err.find("no program zp0005"), std::string::npos);

    // The data directory holds no data yet.
    EXPECT_FALSE(fs::exists(dir() / "data" / "ZPD010"));
}

TEST_F(InitTest, RefusesAnExistingInstallationAndRefreshesOnlyTheLinks) {
    ASSERT_EQ(initWith({}).status, 0);
    const Bytes drives = fileBytes(dir() / "ZPD000");

    // With --demo a run that went ahead would write ZPD010, so the absence of that file below
    // shows that the refusal came before any demo data.
    const CommandRun again = initWith({"--demo"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already an installation"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir() / "data" / "ZPD010"));

    // Idempotent: nothing to do the second time.
    const CommandRun unchanged = initWith({"--refresh-programs"});
    EXPECT_EQ(unchanged.status, 0);
    EXPECT_EQ(unchanged.out.find("linked"), std::string::npos);

    // A program built since, one rebuilt, a link gone stale and a file of
    // the operator's.
    putFile(bin.path() / "zp0005", Bytes{'#'});
    putFile(bin.path() / "zp0copyr", Bytes{'n', 'e', 'w'});
    // Read after the rebuild in bin but before the refresh: it must still hold the old two bytes,
    // which shows that the installation has a copy and not a link into the build directory.
    const Bytes before = fileBytes(dir() / ".zp-programs" / "zp0copyr");
    fs::remove(dir() / "zp0000");
    // The target does not exist, so this link dangles. A refresh that tested for it with a plain
    // exists would take the name as free and then fail to create the link.
    fs::create_symlink(root.path() / "elsewhere", dir() / "zp0000");
    // The link is removed first so that the new bytes stand at the name itself and not in the copy
    // the link leads to.
    fs::remove(dir() / "zp0150");
    putFile(dir() / "zp0150", Bytes{'m', 'i', 'n', 'e'});
    EXPECT_EQ(before, (Bytes{'#', '!'}));  // a rebuild changes no installation by itself

    const CommandRun refreshed = initWith({"--refresh-programs"});
    EXPECT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(fs::read_symlink(dir() / "zp0005"), fs::path(".zp-programs/zp0005"));
    EXPECT_EQ(fs::read_symlink(dir() / "zp0000"), fs::path(".zp-programs/zp0000"));
    // Reading follows the link, so this and the next check show that one renewed copy serves both
    // the top directory and data.
    EXPECT_EQ(fileBytes(dir() / "zp0copyr"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(fileBytes(dir() / "data" / "zp0copyr"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(fileBytes(dir() / "zp0150"), (Bytes{'m', 'i', 'n', 'e'}));
    // The operator's file is reported, yet the status above is still 0: a name that is taken by a
    // real file does not make the refresh fail.
    EXPECT_NE(refreshed.err.find("is not a link"), std::string::npos);
    EXPECT_EQ(fileBytes(dir() / "ZPD000"), drives);
    // Nothing is left half-made beside the programs.
    for (const auto& entry : fs::directory_iterator(dir() / ".zp-programs"))
        EXPECT_EQ(entry.path().filename().string().find(".zp-tmp-"), std::string::npos) << entry.path();
}

// The programs as `make clean` of the build directory would leave them: gone.
TEST_F(InitTest, AnInstallationOutlivesItsBuildDirectory) {
    // A real shell script this time, ending with code 7, so that a successful run cannot be
    // confused with a shell that failed to start it or with an ordinary 0.
    putFile(bin.path() / "zp0000", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 'e', 'x', 'i', 't', ' ', '7', '\n'});
    fs::permissions(bin.path() / "zp0000", fs::perms(0750));
    ASSERT_EQ(initWith({"--demo"}).status, 0);
    // Links that led into the build directory would dangle from here on; the checks below pass
    // only if the installation holds the programs itself.
    fs::remove_all(bin.path());

    EXPECT_EQ(fs::status(dir() / "zp0000").permissions() & fs::perms(0777), fs::perms(0750));
    // The program is started from inside the installation by its link. The quotes keep a temporary
    // path with spaces together as one word for the shell.
    const int status = std::system(("cd '" + dir().string() + "' && ./zp0000").c_str());
    // system returns a wait status, not the exit code; on Linux code 7 arrives as 7 * 256 = 1792,
    // so the macro is needed to get the 7 back.
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(fs::is_regular_file(dir() / "data" / "zp0copyr"));
    // Moved elsewhere, it still finds its programs.
    fs::rename(dir(), root.path() / "moved");
    // This holds because the links are relative: they move together with the directory they point
    // into. Links with the full path would still name the old place.
    EXPECT_TRUE(fs::is_regular_file(root.path() / "moved" / "zp0150"));
}

// The installation's programs are files of their own: changing their owner
// or mode, as an administrator sharing the installation would, leaves the
// build's alone.
TEST_F(InitTest, TheCopiesAreFilesOfTheirOwn) {
    fs::permissions(bin.path() / "zp0000", fs::perms(0755));
    ASSERT_EQ(initWith({}).status, 0);
    fs::permissions(dir() / ".zp-programs" / "zp0000", fs::perms(0700));
    EXPECT_EQ(fs::status(bin.path() / "zp0000").permissions() & fs::perms(0777), fs::perms(0755));
    struct stat built {}, copied {};
    ASSERT_EQ(::stat((bin.path() / "zp0000").c_str(), &built), 0);
    // stat follows the link, so this is the inode of the copy. Equal numbers would mean a hard
    // link, and then owner and mode would be shared with the build's file.
    ASSERT_EQ(::stat((dir() / "zp0000").c_str(), &copied), 0);
    EXPECT_NE(built.st_ino, copied.st_ino);
}

// An installed tree: PREFIX/bin/zpctl and the programs in PREFIX/lib/zp.
TEST_F(InitTest, InstalledProgramsAreLinkedWhereTheyLie) {
    const fs::path prefix = root.path() / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib" / "zp");
    putFile(prefix / "bin" / "zpctl", Bytes{'#'});
    for (const char* program : {"zp0copyr", "zp0000", "zp0150"}) putFile(prefix / "lib" / "zp" / program, Bytes{'i'});

    // The directory asked about is the one the tool lies in. Beside PREFIX/bin the programs are
    // found in PREFIX/lib/zp; for a build directory the answer is that directory itself.
    const ProgramSource installed = programSourceBeside(prefix / "bin");
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.directory, prefix / "lib" / "zp");
    const ProgramSource built = programSourceBeside(bin.path());
    EXPECT_FALSE(built.installed);
    EXPECT_EQ(built.directory, bin.path());
    EXPECT_FALSE(isInstalledProgramDirectory(bin.path()));

    // Made from a build directory first, then pointed at the installed programs.
    ASSERT_EQ(initWith({}).status, 0);
    ASSERT_TRUE(fs::is_directory(dir() / ".zp-programs"));
    // Called without initWith, which would name bin as the source. The options stand in another
    // order here, so their order is shown not to matter.
    const CommandRun refreshed = init({"--refresh-programs", "--programs-from", (prefix / "lib" / "zp").string(), dir().string()});
    ASSERT_EQ(refreshed.status, 0) << refreshed.err;
    // Installed programs are linked by their full path where they lie, unlike the relative links
    // to copies. The copies made from the build directory then serve no link, and the check below
    // wants their directory gone.
    EXPECT_EQ(fs::read_symlink(dir() / "zp0150"), prefix / "lib" / "zp" / "zp0150");
    EXPECT_EQ(fs::read_symlink(dir() / "data" / "zp0copyr"), prefix / "lib" / "zp" / "zp0copyr");
    EXPECT_FALSE(fs::exists(dir() / ".zp-programs"));

    // Without zp0copyr it is no installed tree.
    fs::remove(prefix / "lib" / "zp" / "zp0copyr");
    // The same prefix was recognized above; taking away this one program is enough to change the
    // answer, although zp0000 and zp0150 are still there.
    EXPECT_FALSE(programSourceBeside(prefix / "bin").installed);
}

TEST_F(InitTest, RefreshFollowsThePrefixesOfTheDriveFile) {
    ASSERT_EQ(initWith({}).status, 0);
    Bytes drives = fileBytes(dir() / "ZPD000");
    // The view writes into the bytes of drives in place, so both changes are in the buffer when it
    // is put back. The paths keep the trailing backslash of the stored form.
    RecordView(drives).setText(driveSpecRecord::programPath, "programs\\");
    RecordView(drives).setText(driveSpecRecord::dataPath, "files\\");
    putFile(dir() / "ZPD000", drives);

    ASSERT_EQ(initWith({"--refresh-programs"}).status, 0);
    // Neither programs nor files was created by this test, so the refresh has to make the
    // directories named in the record as well as the links. Both lie one level down, hence the
    // leading "../".
    EXPECT_EQ(fs::read_symlink(dir() / "programs" / "zp0150"), fs::path("../.zp-programs/zp0150"));
    EXPECT_EQ(fs::read_symlink(dir() / "files" / "zp0copyr"), fs::path("../.zp-programs/zp0copyr"));
}

TEST_F(InitTest, BadArgumentsAreRefused) {
    // In turn: no target at all, an unknown option, two options that exclude each other, and two
    // targets. These are errors of the command line and give status 2; a target in the wrong state
    // gives 1, as the check after the loop shows.
    const std::vector<Args> cases = {
        {},
        {"--bogus", dir().string()},
        {"--demo", "--refresh-programs", dir().string()},
        {dir().string(), "second"},
    };
    for (const Args& args : cases) {
        const CommandRun run = init(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
    // The arguments are valid here and the target is simply not there, so a refresh must report
    // that and not create an installation.
    const CommandRun notInstalled = initWith({"--refresh-programs"});
    EXPECT_EQ(notInstalled.status, 1);
    EXPECT_NE(notInstalled.err.find("no installation"), std::string::npos);
}

// Every file and link of a directory, by its path inside it: the bytes of a
// file, "-> target" of a link, "/" of a directory.
std::map<std::string, std::string> treeOf(const fs::path& top) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        // Names are taken relative to the top, so that trees in two different places can be
        // compared as equal maps.
        const std::string name = entry.path().lexically_relative(top).string();
        // Links are asked about first because the other tests follow them: a link to a directory
        // would be recorded as "/", and one to a program as its bytes, and a wrong target could go
        // unnoticed.
        if (entry.is_symlink()) tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory()) tree[name] = "/";
        // The journal says when: two runs differ there, and only there.
        else if (entry.path().filename() == "ZPDAUDIT") tree[name] = std::to_string(testing::fileText(entry.path()).size() > 0);
        else tree[name] = testing::fileText(entry.path());
    }
    return tree;
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    // Directory iteration has no promised order; sorting makes the list comparable. Names that
    // begin with a dot are listed too, so temporary files show up.
    std::sort(names.begin(), names.end());
    return names;
}

// An init that fails on the way (a full disk at any of its writes) leaves
// no half-made installation: nothing at the name, nothing beside it.
TEST_F(InitTest, AFailedInitLeavesNoHalfMadeInstallation) {
    // Declared outside the loop because its last value is checked afterwards: it is the number of
    // the first write that init did not get to.
    int write = 1;
    for (; write < 500; ++write) {
        SCOPED_TRACE("disk full at write " + std::to_string(write));
        // Lives for one pass of the loop, so each pass sets up its own failure and the checks
        // after the loop run without one.
        testing::FullDiskAtWrite full(write);
        int number = 0;
        try {
            initWith({"--demo"});
        } catch (const RuntimeError& error) {
            number = error.number;
        }
        // The chosen write was not reached, so init ran to its end without a failure. The loop
        // stops here and leaves the finished installation for the last check. The limit of 500
        // ends the test if that never happens.
        if (!full.reached(write)) break;
        // number stays 0 if init returned without throwing, so a failure that was swallowed is
        // caught here as well as one with another number.
        EXPECT_EQ(number, errnum::diskFull);
        // Root itself has to be empty. This catches a temporary directory beside the target, which
        // a look at dir() alone would not show.
        EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{});
    }
    // Guards against a loop that ends too early: if write is 21 here, writes 1 to 20 have each
    // failed and been cleaned up after.
    EXPECT_GT(write, 20) << "the demo has files to write";
    EXPECT_TRUE(fs::exists(dir() / "ZPD000"));
}

// Killed at every step that changes the disk, an init leaves nothing at
// the name or the whole installation; the next init removes what it left
// beside, and then makes the installation or finds it made.
TEST_F(InitTest, AnInitKilledAtEveryStepLeavesNothingOrTheWholeInstallation) {
    // The uninterrupted installation is built in a directory of its own, because root must hold
    // nothing but "suite" when it is listed below.
    testing::TemporaryDirectory reference;
    {
        std::ostringstream out, err;
        ASSERT_EQ(initCommand({"--demo", "--programs-from", bin.path().string(), (reference.path() / "suite").string()},
                              out, err),
                  0);
    }
    const std::map<std::string, std::string> whole = treeOf(reference.path() / "suite");
    // Collects which of the two permitted results occurred, for the check after the loop.
    std::set<bool> outcomes;
    int step = 1;
    for (; step < 1000; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        // The pass before ended with a complete installation; without removing it, init would
        // refuse at once and few steps would be left to kill.
        fs::remove_all(dir());
        // A result of 0 means that the work ended before the chosen step came, so all steps have
        // been tried. Any other result has to be the mark of a planned kill.
        const int ended = testing::crashAtStep(step, [&] { initWith({"--demo"}); });
        if (ended == 0) break;
        ASSERT_EQ(ended, testing::kCrashed);
        const bool made = fs::exists(dir());
        if (made) {
            // If the name exists at all, the installation behind it must already be complete: a
            // partly filled one fails here.
            EXPECT_EQ(treeOf(dir()), whole);
        }
        outcomes.insert(made);
        const CommandRun next = initWith({"--demo"});
        // Where the killed run had got as far as the name, the next one finds an installation and
        // refuses with 1; otherwise it makes one and returns 0.
        EXPECT_EQ(next.status, made ? 1 : 0) << next.err;
        // Holds in both cases, so leftovers beside the target must be removed even by a run that
        // then refuses.
        EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"suite"});
        EXPECT_EQ(treeOf(dir()), whole);
    }
    EXPECT_GT(step, 20);
    // Both results must have been seen. If one never occurred, the kills would have fallen on one
    // side of the moment the name appears, and half the rule would be untested.
    EXPECT_EQ(outcomes, (std::set<bool>{false, true}));
}

// An empty directory of that name is replaced by the installation; one that
// holds anything is left as it is.
TEST_F(InitTest, OnlyANewNameOrAnEmptyDirectoryBecomesAnInstallation) {
    fs::create_directory(dir());
    // Mode 0750 is chosen to be recognizable: the check below wants it unchanged after init, so
    // the installation must take over the mode of the empty directory it replaces.
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const CommandRun intoEmpty = initWith({});
    ASSERT_EQ(intoEmpty.status, 0) << intoEmpty.err;
    EXPECT_TRUE(fs::exists(dir() / "ZPD000"));
    EXPECT_EQ(fs::status(dir()).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(intoEmpty.out.find(".zp-tmp-"), std::string::npos) << "the links are told by their own names";
    EXPECT_NE(intoEmpty.out.find("linked " + (dir() / "zp0000").string()), std::string::npos) << intoEmpty.out;

    fs::remove_all(dir());
    fs::create_directory(dir());
    // One unrelated file is enough to make the directory off limits. It must still be the sole
    // entry after the refusal.
    putFile(dir() / "notes", Bytes{'m', 'i', 'n', 'e'});
    const CommandRun intoFull = initWith({});
    EXPECT_EQ(intoFull.status, 1);
    EXPECT_NE(intoFull.err.find("is not empty and no installation"), std::string::npos) << intoFull.err;
    EXPECT_EQ(namesIn(dir()), std::vector<std::string>{"notes"});

    fs::remove_all(dir());
    // A regular file now stands at the target name. The listing of root at the end shows that the
    // refused init put nothing beside it.
    putFile(dir(), Bytes{'x'});
    const CommandRun ontoFile = initWith({});
    EXPECT_EQ(ontoFile.status, 1);
    EXPECT_NE(ontoFile.err.find("is a regular file, not a directory"), std::string::npos) << ontoFile.err;
    EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"suite"});
}

TEST_F(InitTest, DemoDataIsWhatTheProgramsRead) {
    const CommandRun run = initWith({"--demo"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path data = dir() / "data";

    // The second argument asks for four stores by two-digit numbers written one after the other;
    // without it, as below, the directory is read without such a choice.
    const auto stores = storeFiles::readStoreDirectory(data / "ZPD010", "01020304");
    ASSERT_EQ(stores.size(), 4u);
    EXPECT_EQ(stores[0], (storeFiles::StoreListing{"01", fitText("Main Street Grill", 20)}));
    // Enough stores for the store list to scroll; some slots are no store.
    EXPECT_GE(storeFiles::readStoreDirectory(data / "ZPD010").size(), 12u);
    // Entries of 33 bytes start at byte 265, after the room of eight entries (8 * 33 = 264), so
    // eight are taken off. A file of 759 bytes would give 759 / 33 - 8 = 15 slots, just enough to
    // pass.
    EXPECT_GT(fileBytes(data / "ZPD010").size() / storeDirectoryEntry::recordLength - 8, 14u);

    // ZPD050 out of order with a record of key "000", and bytes this system
    // does not interpret in every record; the dayparts of two stores.
    const Bytes controls = fileBytes(data / "ZPD050");
    // The exact size is asserted before the loop, which indexes into each record without further
    // checks.
    ASSERT_EQ(controls.size(), 3u * storeControlRecord::recordLength);
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < controls.size(); at += storeControlRecord::recordLength) {
        keys.emplace_back(controls.begin() + static_cast<std::ptrdiff_t>(at),
                          controls.begin() + static_cast<std::ptrdiff_t>(at + 3));
        // Offsets count from 0 and the messages from 1: offset 255 is byte 256, and offset 21 is
        // byte 22. A value other than a blank makes it visible if a program overwrites the byte.
        EXPECT_NE(controls[at + 255], ' ') << "byte 256";
        EXPECT_NE(controls[at + 21], ' ') << "byte 22";
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"003", "000", "001"}));
    for (const char* store : {"001", "002"}) {
        const Bytes dayparts = storeFiles::loadDaypartTable(data / ("ZPDMISC." + std::string(store)));
        EXPECT_EQ(ConstRecordView(dayparts).text(daypartTable::label), "BREAKFAST ") << store;
        EXPECT_NE(dayparts[200], ' ') << store;
    }

    // The current period is today's month, and its days can be stamped.
    const std::string today = SystemClock().date();
    const double period = storeFiles::currentPeriodNumber(data / "ZPD010");
    EXPECT_EQ(period, numericValue(today.substr(0, 2)));
    const auto plan = fileReset::planDayStamps(period, storeFiles::readPeriodCalendar(data / "ZPD006"), today);
    EXPECT_EQ(plan.problem, "");
    EXPECT_GE(plan.stamps.size(), 59u);

    const Bytes employees = fileBytes(data / "ZPDPAY.001");
    ASSERT_EQ(employees.size() % employeeRecord::recordLength, 0u);
    EXPECT_EQ(trimRight(ConstRecordView(employees).text(employeeRecord::employeeName)), "ADAMS, MARIA");
    const Bytes items = fileBytes(data / "ZPDINVT.001");
    ASSERT_EQ(items.size() % inventoryItemRecord::recordLength, 0u);
    EXPECT_EQ(trimRight(ConstRecordView(items).text(inventoryItemRecord::description)), "GROUND BEEF");

    const auto descriptions = text_file::readLines(data / "ringdesc.001");
    ASSERT_FALSE(descriptions.empty());
    // Columns 4 to 6 of the line hold the number and the text begins in column 7, so substr(3, 3)
    // and substr(6) split the line.
    EXPECT_EQ(numericValue(descriptions[0].substr(3, 3)), 1);
    EXPECT_EQ(descriptions[0].substr(6), "GROSS SALES");

    // Hourly figures with bytes in the places other programs keep; the
    // employees of two stores with their availability, store 002 two pages.
    namespace so = systemOptions;
    const Bytes hours = fileBytes(data / "ZPDHOUR.001");
    ASSERT_EQ(hours.size(), 24u * so::hourlyFiguresRecord::recordLength);
    // The twelfth record: it starts at offset 11 * 24 = 264 and runs to offset 287.
    const ConstRecordView noon{std::span<const std::uint8_t>(hours).subspan(11 * 24, 24)};
    EXPECT_GT(noon.number(so::hourlyFiguresRecord::sales), 0);
    for (std::uint8_t byte : noon.raw(so::hourlyFiguresRecord::reserved9)) EXPECT_NE(byte, 0);
    for (const char* store : {"001", "002"}) {
        const Bytes staff = fileBytes(data / ("ZPDPAY." + std::string(store)));
        const Bytes times = fileBytes(data / ("ZPD500." + std::string(store)));
        // Both sizes are turned into record counts, since the records differ in length. The two
        // files must have one record each for the same number of employees.
        EXPECT_EQ(times.size() / so::availabilityRecord::recordLength, staff.size() / employeeRecord::recordLength)
            << store;
    }
    EXPECT_GT(fileBytes(data / "ZPDPAY.002").size() / employeeRecord::recordLength, 40u) << "two printed pages";
    EXPECT_EQ(fileBytes(dir() / "ZPD111").size(), 256u);

    // Polling parameters of file types 1, 2 and 4, with bytes that tell
    // their place where no program of this system looks.
    struct PollingFile {
        const char* name;
        std::size_t records;
        std::vector<std::pair<std::size_t, std::size_t>> reserved;  // first byte, length in the file
    };
    // First bytes count from 1 through the whole file, with 340 bytes to a record. The entry 2 *
    // 340 + 61 with length 280 is thus bytes 61 to 340 of record 3. In record 5 the ranges 1-300
    // and 302-340 leave out byte 301, which is not checked.
    const PollingFile pollingFiles[] = {
        {"ZPD055.001", 5, {{2 * 340 + 61, 280}, {4 * 340 + 1, 300}, {4 * 340 + 302, 39}}},
        {"ZPD055.002", 2, {{301, 40}}},
        {"ZPD055.003", 1, {{5, 336}}},
    };
    for (const PollingFile& p : pollingFiles) {
        const Bytes bytes = fileBytes(data / p.name);
        ASSERT_EQ(bytes.size(), p.records * 340) << p.name;
        for (const auto& [first, length] : p.reserved)
            for (std::size_t i = first - 1; i < first - 1 + length; ++i) {
                // Neither zero nor blank is accepted, since both are what an unfilled byte would
                // hold; a marked byte has to stand out from either.
                EXPECT_NE(bytes[i], 0) << p.name << " byte " << i + 1;
                EXPECT_NE(bytes[i], ' ') << p.name << " byte " << i + 1;
            }
    }
    const Bytes blocks = fileBytes(data / "ZPD055.003");
    // These four bytes lie just before the range checked above for this file, which begins at byte
    // 5.
    EXPECT_EQ(std::string(blocks.begin(), blocks.begin() + 4), "0012");

    const Bytes reports = fileBytes(data / "rptdir");
    ASSERT_EQ(reports.size() % reportDirectoryEntry::recordLength, 0u);
    int deleted = 0;
    for (std::size_t at = 0; at < reports.size(); at += reportDirectoryEntry::recordLength) {
        // The comparison adds 1 for an entry whose first byte is 'D' and 0 otherwise.
        deleted += reports[at] == 'D';
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_GT(reports.size() / reportDirectoryEntry::recordLength, 11u) << "more than the list shows at once";

    const Bytes comm = fileBytes(data / "ZPDPCT");
    ASSERT_EQ(comm.size(), 2u * commParamRecord::recordLength);
    EXPECT_EQ(std::string(comm.begin() + 35, comm.begin() + 38), "001");
    EXPECT_EQ(std::string(comm.begin() + 128 + 35, comm.begin() + 128 + 38), "T01");
    const Bytes friday = fileBytes(data / "QUEFRI.001");
    // Each line has 13 characters in fixed columns, a name padded to 8, a letter, a blank and
    // three more characters, followed by CR and LF. The exact comparison also shows that nothing
    // follows the last line break.
    EXPECT_EQ(std::string(friday.begin(), friday.end()), "PAYHRS  P 001\r\nHOURLY  D 001\r\n");
    const Bytes summary = fileBytes(data / "QUEFRI.sum");
    EXPECT_EQ(std::string(summary.begin(), summary.end()), "CURSUMM D sum\r\n");
}

// ---- dump

class DumpTest : public ::testing::Test {
protected:
    // Builds a path and creates nothing, so a test can also use it to name a file that does not
    // exist.
    fs::path file(const std::string& name) const { return directory.path() / name; }
    testing::TemporaryDirectory directory;
};

TEST_F(DumpTest, StoreControlRecordsAreShownFieldByField) {
    Bytes record = storeFiles::newStoreControlRecord("001", "Joe's \"Place\"\x80");
    RecordView view(record);
    view.setNumber(storeControlRecord::payablesAccount, 12.35);
    // nth counts from 1, so 2 is the second of the twelve values and appears second in the list
    // checked below.
    view.setNumber(storeControlRecord::yieldItem.nth(2, storeControlRecord::yieldItemStride), -7);
    // Offsets 21 and 22 are bytes 22 and 23. Byte 24 keeps its blank, so the field named after its
    // first byte, reserved22, reads "01ff20".
    record[21] = 0x01;  // bytes no field interprets
    record[22] = 0xFF;
    Bytes all = record;
    // Ten bytes are too few for a record, so they are shown as raw hex, two digits a byte:
    // "30303120..." is the key 001 and a blank, then zeros. The dump still ends with status 0.
    all.insert(all.end(), record.begin(), record.begin() + 10);  // a partial last record
    // The lower case name checks that the layout is found without regard to case.
    putFile(file("zpd050"), all);

    const CommandRun run = dump(file("zpd050"));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string& line = lines[0];
    // rfind from position 0 can match at the start alone, so this tests how the line begins.
    EXPECT_EQ(line.rfind("{\"record\":1,\"layout\":\"StoreControlRecord\",\"storeKey\":\"001\",", 0), 0u) << line;
    EXPECT_NE(line.find("\"payablesAccount\":12.35,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"reserved22\":\"01ff20\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"storeName\":\"Joe's \\\"Place\\\"\\u00c7"), std::string::npos) << line;
    EXPECT_NE(line.find("\"yieldItem\":[0,-7,0,0,0,0,0,0,0,0,0,0]"), std::string::npos) << line;
    EXPECT_NE(line.find("\"lastDecodeDate\":\"010180\""), std::string::npos) << line;
    EXPECT_EQ(lines[1], "{\"record\":2,\"layout\":\"StoreControlRecord\",\"partial\":true,\"length\":10,"
                        "\"bytes\":\"30303120303030303030\"}");
}

TEST_F(DumpTest, StoreControlFileShowsTheSystemRecordAndTheDirectory) {
    Bytes all(256, ' ');
    RecordView(all).setText(systemRecord::currentPeriod, "08");
    // The system record of 256 bytes is followed by 8 more up to offset 264. That is 8 * 33, so
    // the next entry of 33 bytes is slot 9, and the 8 bytes between get a line of their own.
    all.resize(264, ' ');
    Bytes slot(33, ' ');
    RecordView(slot).setText(storeDirectoryEntry::storeNumber, "01");
    RecordView(slot).setText(storeDirectoryEntry::storeName, "Main Street Grill");
    all.insert(all.end(), slot.begin(), slot.end());
    putFile(file("ZPD010"), all);

    const auto lines = linesOf(dump(file("ZPD010")).out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"layout\":\"SystemRecord\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"currentPeriod\":\"08\""), std::string::npos);
    EXPECT_EQ(lines[1], "{\"bytes257_264\":\"2020202020202020\"}");
    // The number and name take 2 + 20 = 22 bytes, which leaves bytes 23 to 33 of the entry: eleven
    // blanks, shown as hex under reserved23.
    EXPECT_EQ(lines[2], "{\"slot\":9,\"layout\":\"StoreDirectoryEntry\",\"storeNumber\":\"01\","
                        "\"storeName\":\"Main Street Grill   \",\"reserved23\":\"2020202020202020202020\"}");
}

TEST_F(DumpTest, CommunicationsPasswordIsNeverShown) {
    namespace ms = systemOptions::modemSetupRecord;
    Bytes record(ms::recordLength, ' ');
    RecordView(record).setText(ms::modemPort, "1");
    RecordView(record).setText(ms::communicationsPassword, "SECRET12");
    Bytes all = record;
    all.insert(all.end(), record.begin(), record.begin() + 9);  // part of a password in a partial record
    putFile(file("ZPDCOMM.CMD"), all);

    const CommandRun run = dump(file("ZPDCOMM.CMD"));
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("SECRET"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("534543"), std::string::npos) << run.out;  // nor as hex
    // Two letters in hex are enough to fail, so even a short piece of the password in the dump of
    // the partial record would be found.
    EXPECT_EQ(run.out.find("5345"), std::string::npos) << run.out;
    std::string mask;
    // The mask is the escape for a filled square, once for each of the eight characters of the
    // field. It shows that a password field is there without giving its content.
    for (int i = 0; i < 8; ++i) mask += "\\u25a0";
    EXPECT_NE(run.out.find("\"communicationsPassword\":\"" + mask + "\""), std::string::npos) << run.out;
}

TEST_F(DumpTest, RingOutRecordsAfterAReset) {
    Bytes record(ringOutRecord::recordLength, 0);
    // Setting an empty text fills the field with blanks: the zero bytes from the line above become
    // the two spaces expected in the output.
    RecordView(record).setText(ringOutRecord::filler, "");
    RecordView(record).setText(ringOutRecord::dayStamp, "080189");
    // Element 31 is the last total, as the closing bracket right after 1234.5 shows. A wrong count
    // or stride in the layout would move the value or drop it.
    RecordView(record).setNumber(ringOutRecord::total.nth(31, ringOutRecord::totalStride), 1234.5);
    putFile(file("ZPDRING.001"), record);
    const auto lines = linesOf(dump(file("ZPDRING.001")).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"layout\":\"RingOutRecord\",\"total\":[0,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(",0,1234.5],\"filler\":\"  \",\"dayStamp\":\"080189\"}"), std::string::npos) << lines[0];

    // The name begins like the one above but belongs to another layout, so the choice must not
    // stop at the common start.
    putFile(file("ZPDRING2.001"), Bytes(180, 0));
    EXPECT_NE(dump(file("ZPDRING2.001")).out.find("\"layout\":\"RingOut2Record\""), std::string::npos);
}

TEST_F(DumpTest, TheFilesOfTheStoreTablesAreKnown) {
    Bytes hour(24, 0);
    RecordView(hour).setNumber(systemOptions::hourlyFiguresRecord::labourHours, 7.5);
    // Offset 8 is byte 9, the first byte of reserved9, between transactions and labourDollars.
    hour[8] = 0xAB;
    putFile(file("zpdhour.002"), hour);
    Bytes times(160, ' ');
    std::fill_n(times.begin(), 56, '0');
    // The fields are two characters wide: '1' followed by '0' gives "10", and the next pair stays
    // "00".
    times[0] = '1';
    putFile(file("ZPD500.002"), times);
    Bytes employee(256, 0);
    RecordView(employee).setText(employeeRecord::employeeName, "ADAMS, MARIA");
    putFile(file("ZPDPAY.002"), employee);
    struct Case {
        std::string name, wanted;
    };
    const Case cases[] = {
        {"zpdhour.002", "{\"record\":1,\"layout\":\"HourlyFiguresRecord\",\"sales\":0,\"transactions\":0,"
                        "\"reserved9\":\"ab000000\",\"labourDollars\":0,\"labourHours\":7.5,\"reserved21\":\"00000000\"}"},
        {"ZPD500.002", "{\"record\":1,\"layout\":\"AvailabilityRecord\",\"timeField\":[\"10\",\"00\","},
        {"ZPDPAY.002", "{\"record\":1,\"layout\":\"EmployeeRecord\",\"employeeName\":\"ADAMS, MARIA              \","},
    };
    for (const Case& c : cases) {
        const auto lines = linesOf(dump(file(c.name)).out);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // Some expected texts are beginnings of the line, so just that much of the output is
        // compared.
        EXPECT_EQ(lines[0].substr(0, c.wanted.size()), c.wanted) << c.name;
    }
}

TEST_F(DumpTest, ControlBytesKeepTheirCodes) {
    Bytes record(128, ' ');
    RecordView(record).setText(driveSpecRecord::dataPath, std::string("C:\\ZP\\\x01\x7f", 8));
    putFile(file("ZPD000"), record);
    const auto lines = linesOf(dump(file("ZPD000")).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"dataPath\":\"C:\\\\ZP\\\\\\u0001\\u007f            \""), std::string::npos)
        << lines[0];
}

// The polling parameter file carries no mark of its type: the command line
// gives it, and the records follow the layouts of that type.
TEST_F(DumpTest, APollingParameterFileIsReadWithTheTypeGiven) {
    // This local hides the fixture's function of the same name, so paths in this test are built
    // with this->file.
    Bytes file(2 * 340, ' ');
    file[0] = 105;  // field number -5
    // Offset 340 is the first byte of record 2. With type 2 the two records have different
    // layouts, and this byte must open the first command there.
    file[340] = 'X';
    putFile(this->file("ZPD055.004"), file);
    std::ostringstream out, err;
    ASSERT_EQ(dumpCommand({"--type", "2", this->file("ZPD055.004").string()}, out, err), 0) << err.str();
    const auto lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u);
    const std::string first = "{\"record\":1,\"layout\":\"LookupRecord2\",\"fieldNumber\":[105,32,";
    const std::string second = "{\"record\":2,\"layout\":\"PollingCommandRecord\",\"command\":[\"X                   \",";
    EXPECT_EQ(lines[0].substr(0, first.size()), first);
    EXPECT_EQ(lines[1].substr(0, second.size()), second);
    struct Case {
        Args args;
        std::string message;
    };
    // The last case names a file that was never created in this directory, yet it is refused with
    // status 2: the option is checked against the file name before the file is looked for.
    const Case refused[] = {
        {{this->file("ZPD055.004").string()}, "needs --type"},
        {{"--type", "5", this->file("ZPD055.004").string()}, "--type takes a file type 1-4"},
        {{"--type", "1", this->file("ZPD050").string()}, "for a polling parameter file only"},
    };
    for (const Case& c : refused) {
        std::ostringstream o, e;
        EXPECT_EQ(dumpCommand(c.args, o, e), 2) << c.message;
        EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
        EXPECT_EQ(o.str(), "");
    }
}

TEST_F(DumpTest, UnknownOrMissingFilesAreReported) {
    putFile(file("NOTES.TXT"), Bytes{'x'});
    const CommandRun unknown = dump(file("NOTES.TXT"));
    // A name without a known layout is a usage error, 2. A known name with no file behind it,
    // tried below, gives 1.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no record layout is known for NOTES.TXT"), std::string::npos);
    const CommandRun missing = dump(file("ZPD050"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no file"), std::string::npos);

    std::ostringstream out, err;
    EXPECT_EQ(dumpCommand({}, out, err), 2);
}

// A FIFO, a directory or a device is named as what it is, and never
// waited on.
TEST_F(DumpTest, WhatIsNoDataFileIsNamedAsWhatItIs) {
    // Opening a FIFO to read blocks until a writer comes, and none comes here. A dump that opened
    // it first would hang, so its kind has to be found out beforehand.
    ASSERT_EQ(::mkfifo(file("ZPD050").c_str(), 0600), 0);
    fs::create_directory(file("ZPD010"));
    // The names in this test all have a known layout, so it is the kind of file that leads to the
    // refusal. This one is a link, and the message must describe the device it leads to.
    fs::create_symlink("/dev/null", file("ZPDPCT"));
    const std::pair<const char*, const char*> cases[] = {
        {"ZPD050", "is a FIFO, not a data file"},
        {"ZPD010", "is a directory, not a data file"},
        {"ZPDPCT", "is a character device, not a data file"},
    };
    for (const auto& [name, said] : cases) {
        const CommandRun run = dump(file(name));
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_NE(run.err.find(file(name).string() + " " + said), std::string::npos) << name << ": " << run.err;
    }
    // The refusal must leave the FIFO in place.
    EXPECT_TRUE(fs::is_fifo(file("ZPD050")));
}

// A rewrite of two files that a crash left half done (the commit note whole,
// one file renamed): the dump finishes it first and shows the new records.
// Where the directory cannot be written, it shows them all the same, as
// the finished rewrite will leave them, and changes nothing.
class DumpOfAnInterruptedRewriteTest : public DumpTest {
protected:
    DumpOfAnInterruptedRewriteTest() {
        // One byte less than the buffer is offered, so the zero at the end survives even a host
        // name that is cut off.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        // The child ends at once and is waited for. That yields a process number that was really
        // given out and whose process is gone, so the leftovers carry the mark of a program no
        // longer running on this host. _exit leaves the parent's buffered output and exit handlers
        // alone.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        const std::string tag = std::string(host) + "-" + std::to_string(child);
        temporary = ".ZPDRING2.001.zp-tmp-" + tag + "-2";
        // The first file already has its new content and its temporary file does not exist, which
        // is the state after its rename. For the second, old content and temporary file still
        // stand side by side.
        putFile(file("ZPDRING.001"), Bytes(ringOutRecord::recordLength, 0x11));    // already new
        putFile(file("ZPDRING2.001"), Bytes(ringOut2Record::recordLength, 0xEE));  // still old
        putFile(file(temporary), Bytes(ringOut2Record::recordLength, 0x00));
        // The note names both temporary files and closes with END, which makes it whole. From it
        // dump can tell that the rewrite was decided and has to be finished, not undone.
        std::ofstream(file(".zp-commit-" + tag + "-3"))
            << "ZP COMMIT NOTE 1\n.ZPDRING.001.zp-tmp-" << tag << "-1\n" << temporary << "\nEND\n";
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string temporary;
    // What the new content, all zero bytes, looks like in the dump. The old content of EE bytes
    // would not give these values.
    const std::string newTotals = "\"doubleTotal\":[0,0,0,0,0]";
};

TEST_F(DumpOfAnInterruptedRewriteTest, TheRewriteIsFinishedFirst) {
    const CommandRun run = dump(file("ZPDRING2.001"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(newTotals), std::string::npos) << run.out;
    // The temporary file and the note are both gone, so finishing the rewrite includes clearing up
    // after it.
    EXPECT_EQ(entries(), (std::vector<std::string>{"ZPDRING.001", "ZPDRING2.001"}));
    EXPECT_EQ(fileBytes(file("ZPDRING2.001")), Bytes(ringOut2Record::recordLength, 0x00));
}

TEST_F(DumpOfAnInterruptedRewriteTest, WhereNothingCanBeWrittenTheFinishedFileIsShown) {
    // Root could write to the directory whatever its mode, so the dump has to run as another user,
    // and switching to one takes root.
    if (::geteuid() != 0) GTEST_SKIP() << "a user who may not write the directory needs root to become nobody";
    // Others may list the directory and read its files but not create, rename or remove anything,
    // so the rewrite cannot be finished there.
    fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    for (const auto& entry : fs::directory_iterator(directory.path()))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    const std::vector<std::string> before = entries();
    // The body reports by number which check failed: 1 for the status, 2 for the new totals, 3 for
    // the notice that names the temporary file.
    EXPECT_EQ(testing::asUnprivilegedUser([&] {
                  const CommandRun run = dump(file("ZPDRING2.001"));
                  if (run.status != 0) return 1;
                  if (run.out.find(newTotals) == std::string::npos) return 2;
                  return run.err.find("is shown as the rewrite a crash left unfinished makes it (" + temporary + ")") ==
                                 std::string::npos
                             ? 3
                             : 0;
              }),
              0);
    EXPECT_EQ(entries(), before);
    // The file still holds its old bytes although the dump showed the new ones, so those were read
    // from the temporary file.
    EXPECT_EQ(fileBytes(file("ZPDRING2.001")), Bytes(ringOut2Record::recordLength, 0xEE));
}

// ---- The small tables of the polling parameters program

TEST_F(DumpTest, TheSmallTablesOfThePollingProgramAreKnown) {
    Bytes adjectives(256, ' ');
    adjectives[0] = 'A';
    std::copy_n("SALT", 4, adjectives.begin() + 1);
    // Offset 200 is byte 201, the first of the stretch shown as reserved201.
    adjectives[200] = 0xAB;
    putFile(file("ZPD056.004"), adjectives);
    Bytes activity(128, 0);
    std::fill_n(activity.begin(), 96, '0');
    // Offset 2 starts the second pair of characters. It must show up as the first value of
    // secondPart, "X0", while firstPart still begins with "00".
    activity[2] = 'X';
    putFile(file("ZPDHACT.004"), activity);
    Bytes rates(101 * 4, 0);
    // Records are four bytes long, so offset 4 is record 2. Its rate is checked at index 1 of the
    // lines further down; the first record stays 0.
    RecordView(std::span<std::uint8_t>(rates).subspan(4, 4)).setNumber(polling::jobCodeRecord::rate, 12.5);
    putFile(file("ZPDJCODE.004"), rates);
    struct Case {
        std::string name, wanted;
        std::size_t lines;
    };
    const Case cases[] = {
        {"ZPD056.004", "{\"record\":1,\"layout\":\"AdjectiveRecord\",\"state\":[\"A\",\" \",", 1},
        {"ZPDHACT.004", "{\"record\":1,\"layout\":\"HourlyActivityRecord\",\"firstPart\":[\"00\",\"00\",", 1},
        {"ZPDJCODE.004", "{\"record\":1,\"layout\":\"JobCodeRate\",\"rate\":0}", 101},
    };
    for (const Case& c : cases) {
        const auto lines = linesOf(dump(file(c.name)).out);
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        EXPECT_EQ(lines[0].substr(0, c.wanted.size()), c.wanted) << c.name;
    }
    const auto adjectiveLines = linesOf(dump(file("ZPD056.004")).out);
    EXPECT_NE(adjectiveLines[0].find("\"reserved201\":\"ab2020"), std::string::npos) << adjectiveLines[0];
    EXPECT_NE(linesOf(dump(file("ZPDHACT.004")).out)[0].find("\"secondPart\":[\"X0\","), std::string::npos);
    EXPECT_EQ(linesOf(dump(file("ZPDJCODE.004")).out)[1], "{\"record\":2,\"layout\":\"JobCodeRate\",\"rate\":12.5}");
}

TEST_F(InitTest, TheDemoStoreOfFileType3HasItsSmallTables) {
    const CommandRun run = initWith({"--demo"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path data = dir() / "data";
    namespace pl = polling;
    const Bytes adjectives = fileBytes(data / "ZPD056.004");
    ASSERT_EQ(adjectives.size(), 256u);
    // Every state says what its adjective is, so the screen changes none.
    for (int i = 1; i <= pl::adjectiveRecord::entries; ++i) {
        const ConstRecordView view(adjectives);
        // Entries are 10 bytes apart and counted from 1. One whose adjective is all blanks must
        // have state "B", any other "A".
        const bool blank = trimRight(view.text(pl::adjectiveRecord::adjective.nth(i, 10))).empty();
        EXPECT_EQ(view.text(pl::adjectiveRecord::state.nth(i, 10)), blank ? "B" : "A") << i;
    }
    for (std::size_t i = 200; i < 256; ++i) EXPECT_GT(adjectives[i], ' ') << i;
    const Bytes activity = fileBytes(data / "ZPDHACT.004");
    ASSERT_EQ(activity.size(), 128u);
    for (std::size_t i = 96; i < 128; ++i) EXPECT_GT(activity[i], ' ') << i;
    // Records 1-99 and a record 100 no screen edits.
    const Bytes rates = fileBytes(data / "ZPDJCODE.004");
    // Record 100 starts at offset 99 * 4 = 396; its four bytes are compared raw below, without
    // being read as a rate.
    ASSERT_EQ(rates.size(), 100u * 4);
    EXPECT_EQ(ConstRecordView(std::span<const std::uint8_t>(rates).subspan(0, 4)).number(pl::jobCodeRecord::rate), 4.5);
    EXPECT_EQ(Bytes(rates.begin() + 396, rates.end()), (Bytes{0x12, 0x34, 0x56, 0x91}));
    // The dayparts and the time clock settings with every flag set.
    const Bytes misc = fileBytes(data / "ZPDMISC.004");
    ASSERT_EQ(misc.size(), 512u);
    EXPECT_EQ(ConstRecordView(storeFiles::loadTimeClockSettings(data / "ZPDMISC.004")).text(timeClockSettings::miscFlags),
              "YN0NYNNY");
    EXPECT_EQ(ConstRecordView(storeFiles::loadDaypartTable(data / "ZPDMISC.004")).text(daypartTable::label), "BREAKFAST ");
}

}  // namespace
}  // namespace zp::tools
