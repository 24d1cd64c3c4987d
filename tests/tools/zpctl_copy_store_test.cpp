#include <gtest/gtest.h>

#include <sstream>

#include "platform/files/whole_file.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;

namespace fs = std::filesystem;

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// A demo installation: stores 01-14 in the directory; store 001 has
// polling parameters and hourly figures, stores 002-004 polling parameters
// of other file types and no hourly figures.
class CopyStoreTest : public ::testing::Test {
protected:
    CopyStoreTest() {
        std::ostringstream out, err;
        EXPECT_EQ(initCommand({"--demo", "--programs-from", root.path().string(), suite().string()}, out, err), 0)
            << err.str();
    }
    fs::path suite() const { return root.path() / "suite"; }
    fs::path data(const std::string& name) const { return suite() / "data" / name; }
    CommandRun copy(Args args) const {
        args.insert(args.begin(), {"-C", suite().string()});
        std::ostringstream out, err;
        const int status = copyStoreCommand(args, out, err);
        return {status, out.str(), err.str()};
    }

    testing::TemporaryDirectory root;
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
    EXPECT_EQ(fileBytes(data("QUEFRI.005")), fileBytes(data("QUEFRI.001")));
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
