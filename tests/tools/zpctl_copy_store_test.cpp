#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/files/disk_steps.h"
#include "platform/files/record_file.h"
#include "platform/files/whole_file.h"
#include "tests/support/command_run.h"
#include "tests/support/demo_installation.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;

using testing::CommandRun;

// A demo installation: stores 01-14 in the directory; store 001 has
// polling parameters and hourly figures, stores 002-004 polling parameters
// of other file types and no hourly figures.
class CopyStoreTest : public testing::DemoInstallationTest {
protected:
    CommandRun copy(Args args) const {
        args.insert(args.begin(), {"-C", suite().string()});
        return testing::runCommand(copyStoreCommand, args);
    }
};

TEST_F(CopyStoreTest, CopiesTheChosenTablesToEveryStoreOfTheList) {
    const CommandRun run = copy({"1", "02,003", "polling", "hourly"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* store : {"002", "003"}) {
        SCOPED_TRACE(store);
        EXPECT_EQ(fileBytes(data(std::string("ZPD055.") + store)), fileBytes(data("ZPD055.001")));
        EXPECT_EQ(fileBytes(data(std::string("ZPDHOUR.") + store)), fileBytes(data("ZPDHOUR.001")));
        EXPECT_NE(run.out.find(std::string("copied polling parameters of store 001 to store ") + store), std::string::npos)
            << run.out;
    }
    // Store 004 was not named.
    EXPECT_NE(fileBytes(data("ZPD055.004")), fileBytes(data("ZPD055.001")));
    EXPECT_FALSE(fileExists(data("ZPDHOUR.004")));
}

TEST_F(CopyStoreTest, WithoutTablesNamedEveryTableTheSourceHasIsCopied) {
    const CommandRun run = copy({"4", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* file : {"ZPD055.", "ZPDCREF.", "ZPD056.", "ZPDHACT.", "ZPDJCODE."}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fileBytes(data(std::string(file) + "005")), fileBytes(data(std::string(file) + "004")));
    }
    EXPECT_NE(run.out.find("store 004 has no auto report queue (QUEFRI.004 QUESAT.004 QUESUN.004 QUEMON.004 "
                           "QUETUE.004 QUEWED.004 QUETHU.004 QUEEOP.004); passed over"),
              std::string::npos)
        << run.out;
    // Store 001's Friday queue goes with the queues table; the summary queue is every store's.
    const Bytes summary = fileBytes(data("QUEFRI.sum"));
    ASSERT_EQ(copy({"1", "5", "queues"}).status, 0);
    const std::string lines = "PAYHRS  P 005\r\nHOURLY  D 005\r\n";
    EXPECT_EQ(fileBytes(data("QUEFRI.005")), Bytes(lines.begin(), lines.end()));
    EXPECT_EQ(fileBytes(data("QUEFRI.sum")), summary);
}

TEST_F(CopyStoreTest, ATableTheSourceLacksIsPassedOver) {
    const Bytes before = fileBytes(data("ZPD055.001"));
    const CommandRun run = copy({"2", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("store 002 has no hourly figures (ZPDHOUR.002); passed over"), std::string::npos) << run.out;
    EXPECT_EQ(fileBytes(data("ZPD055.001")), fileBytes(data("ZPD055.002")));
    EXPECT_NE(fileBytes(data("ZPD055.001")), before);
}

// A queue line names its store in columns 11-13: a copied line names the
// store it is copied to, as the store's own save writes it. A line that
// names no report, and whatever stands behind the key, are copied as read.
TEST_F(CopyStoreTest, QueueLinesNameTheStoreTheyAreCopiedTo) {
    const std::string source = "PAYHRS  P 001\r\nX\r\n        D 001\r\nWTDSUMM D 001 kept\r\nHOURLY  D 001\n";
    putFile(data("QUEMON.001"), Bytes(source.begin(), source.end()));
    const Bytes summary = fileBytes(data("QUEFRI.sum"));
    const CommandRun run = copy({"1", "2,11", "queues"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string store : {"002", "011"}) {
        SCOPED_TRACE(store);
        const std::string monday = "PAYHRS  P " + store + "\r\nX         " + store + "\r\n        D 001\r\nWTDSUMM D " +
                                   store + " kept\r\nHOURLY  D " + store + "\r\n";
        EXPECT_EQ(testing::fileText(data("QUEMON." + store)), monday);
        EXPECT_EQ(testing::fileText(data("QUEFRI." + store)), "PAYHRS  P " + store + "\r\nHOURLY  D " + store + "\r\n");
    }
    EXPECT_EQ(testing::fileText(data("QUEMON.001")), source);
    EXPECT_EQ(fileBytes(data("QUEFRI.sum")), summary);
}

// The copies to every store are one change: each file is synced once, the
// directory and the commit note a few times in all, not once a store.
TEST_F(CopyStoreTest, EveryFileIsSyncedOnceForAllStores) {
    int syncs = 0;
    int renames = 0;
    setDiskStepHook([&](DiskStep step, const fs::path&) {
        if (step == DiskStep::sync) ++syncs;
        if (step == DiskStep::rename) ++renames;
        return 0;
    });
    const CommandRun run = copy({"1", "2,3,4,5,6,7,8,9,10,11,12,13,14", "polling", "hourly", "queues"});
    setDiskStepHook(nullptr);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(renames, 13 * 3);
    // And the journal's mark and lines, once.
    EXPECT_LE(syncs, 13 * 3 + 3 + 2);
}

// Killed at any step of the disk, the copy leaves every store's files all
// old or all new once the next program has opened a file there, and no
// temporary file or commit note.
TEST_F(CopyStoreTest, AKillAtEveryDiskStepLeavesEveryFileOldOrEveryFileNew) {
    const std::vector<std::string> names = {"ZPD055.002", "ZPD055.003", "ZPDHOUR.002", "ZPDHOUR.003", "QUEFRI.002",
                                            "QUEFRI.003"};
    std::map<std::string, Bytes> before;
    for (const std::string& name : names) before[name] = fileBytes(data(name));
    const fs::path pristine = root.path() / "pristine";
    fs::copy(suite(), pristine, fs::copy_options::recursive);
    const std::size_t demoLines = testing::journalLinesIn(suite() / "data").size();
    std::map<std::string, Bytes> after;
    ASSERT_EQ(copy({"1", "2,3", "polling", "hourly", "queues"}).status, 0);
    for (const std::string& name : names) after[name] = fileBytes(data(name));

    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at disk step " + std::to_string(step));
        fs::remove_all(suite());
        fs::copy(pristine, suite(), fs::copy_options::recursive);
        const int result = testing::crashAtStep(step, [&] { copy({"1", "2,3", "polling", "hourly", "queues"}); });
        ASSERT_TRUE(result == testing::kCrashed || result == 0) << result;
        { RecordFile next(data("ZPD050"), 256, OpenMode::readOnly); }
        int fresh = 0;
        for (const std::string& name : names) {
            const Bytes now = fileBytes(data(name));
            EXPECT_TRUE(now == before[name] || now == after[name]) << name;
            if (now == after[name] && now != before[name]) ++fresh;
        }
        EXPECT_TRUE(fresh == 0 || fresh == static_cast<int>(names.size())) << fresh << " of the files are new";
        EXPECT_TRUE(testing::journalAgrees(suite() / "data", fresh != 0, demoLines));
        for (const auto& entry : fs::directory_iterator(suite() / "data"))
            EXPECT_EQ(entry.path().filename().string().find(".zp-"), std::string::npos) << entry.path();
        if (result == 0) break;
    }
}

// A target file another program is saving: nothing is copied to any store.
TEST_F(CopyStoreTest, AFileBeingSavedStopsTheCopyToEveryStore) {
    const Bytes store2 = fileBytes(data("ZPD055.002"));
    const Bytes store3 = fileBytes(data("ZPD055.003"));
    RecordFile held(data("ZPD055.003"), 1);
    const std::optional<RecordFile::Lock> lock = held.lock(0, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock);
    const int status = testing::inChildProcess([&] {
        const CommandRun run = copy({"1", "2,3", "polling"});
        return run.status == 1 && run.err.find("ZPD055.003 is being saved by another program; nothing copied") !=
                                      std::string::npos
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileBytes(data("ZPD055.002")), store2);
    EXPECT_EQ(fileBytes(data("ZPD055.003")), store3);
}

// A refusal writes nothing, not even to the stores of the list that are
// valid.
TEST_F(CopyStoreTest, RefusedStoresAndTablesCopyNothing) {
    const Bytes store2 = fileBytes(data("ZPD055.002"));
    const struct {
        Args args;
        int status;
        std::string says;
    } cases[] = {
        {{"1", "2,15"}, 1, "the store directory holds no store 015"},
        {{"15", "2"}, 1, "the store directory holds no store 015"},
        {{"1", "2,1"}, 1, "store 001 is the store copied from"},
        {{"1", "2,x7"}, 1, "\"x7\" is no store number"},
        {{"1", "2,99"}, 1, "\"99\" is no store number"},
        {{"1", "2", "menus"}, 2, "no table \"menus\""},
        {{"1"}, 2, "usage"},
        {{"5", "2"}, 1, "store 005 has none of the tables"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CommandRun run = copy(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(fileBytes(data("ZPD055.002")), store2);
        EXPECT_FALSE(fileExists(data("ZPDHOUR.002")));
    }
}

TEST_F(CopyStoreTest, AFolderThatIsNoInstallationIsRefused) {
    std::ostringstream out, err;
    EXPECT_THROW(copyStoreCommand({"-C", root.path().string(), "1", "2"}, out, err), std::runtime_error);
}

}  // namespace
}  // namespace zp::tools
