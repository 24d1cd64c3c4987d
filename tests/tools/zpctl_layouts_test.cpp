// zpctl dump and load of a file whose name says nothing of its layout (a
// copy, a backup), by naming the layout; and the list of layouts.

#include <gtest/gtest.h>

#include <sstream>

#include "library/encoding.h"
#include "store_files/layouts.h"
#include "tests/support/command_run.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;

using testing::CommandRun;

// Gives every call streams of its own, so the output and errors of two dumps can be compared
// without one running into the other.
CommandRun dump(const Args& args) {
    std::ostringstream out, err;
    const int status = dumpCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// Holds pairs of files with the same bytes, one under a name that tells its layout and one under a
// name that does not. A dump of the second with --layout must equal a plain dump of the first.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() {
        Bytes records = commParamRecord::layout.newRecord();
        RecordView(records).setText(commParamRecord::phoneNumber, "555-0100");
        records.insert(records.end(), records.begin(), records.begin() + 20);
        putFile(file("ZPDPCT"), records);
        putFile(file("ZPDPCT.orig"), records);
        Bytes misc(512, ' ');
        misc[0] = 'B';
        putFile(file("ZPDMISC.004"), misc);
        putFile(file("misc.bak"), misc);
        // With round brackets this is 340 bytes of the value 1; curly ones would make a list of
        // two bytes.
        putFile(file("ZPD055.002"), Bytes(340, 1));
        putFile(file("polling.bak"), Bytes(340, 1));
    }
    std::string path(const std::string& name) const { return file(name).string(); }
    // Only builds the path. Nothing is created until a test or the constructor puts a file there.
    fs::path file(const std::string& name) const { return directory.path() / name; }
    testing::TemporaryDirectory directory;
};

TEST_F(LayoutTest, ACopyIsDumpedByNamingItsLayout) {
    // The dump under the known name is the yardstick. Its status is asserted, as two failed dumps
    // could have equal output as well.
    const CommandRun original = dump({path("ZPDPCT")});
    ASSERT_EQ(original.status, 0) << original.err;
    // A layout may be named by its file, in either case, or by its record type.
    for (const char* layout : {"ZPDPCT", "zpdpct", "CommParamRecord"}) {
        SCOPED_TRACE(layout);
        const CommandRun copy = dump({"--layout", layout, path("ZPDPCT.orig")});
        EXPECT_EQ(copy.status, 0) << copy.err;
        EXPECT_EQ(copy.out, original.out);
    }
    const CommandRun misc = dump({path("ZPDMISC.004")});
    // For a file with a number in its name, the pattern, the part before the number and any number
    // will do: ZPDMISC.017 reads a copy of ZPDMISC.004. The name of one of its record types picks
    // the whole file's layout too.
    for (const char* layout : {"ZPDMISC.NNN", "ZPDMISC.", "zpdmisc", "ZPDMISC.017", "DaypartTable"}) {
        SCOPED_TRACE(layout);
        const CommandRun copy = dump({"--layout", layout, path("misc.bak")});
        EXPECT_EQ(copy.status, 0) << copy.err;
        EXPECT_EQ(copy.out, misc.out);
    }
    // The name ZPD055 stands for several layouts, so --type is needed beside it, both for the file
    // and for its copy; one of the refusals below leaves it out.
    const CommandRun polling = dump({"--type", "2", path("ZPD055.002")});
    const CommandRun copy = dump({"--layout", "ZPD055.NNN", "--type", "2", path("polling.bak")});
    EXPECT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(copy.out, polling.out);

    // Each call must end with status 2, an explanation on the error stream and no output at all,
    // so a program reading the output never takes in part of a refused dump.
    const struct {
        Args args;
        std::string says;
    } refused[] = {
        {{path("ZPDPCT.orig")}, "no record layout is known for ZPDPCT.orig (--layout NAME reads it as another file"},
        {{"--layout", "ZPDXYZ", path("ZPDPCT.orig")}, "no layout \"ZPDXYZ\" (zpctl dump --list-layouts lists them)"},
        {{"--layout", "ZPD055", path("polling.bak")}, "a polling parameter file needs --type N"},
        {{"--layout"}, "usage"},
        {{"--layout", "ZPDPCT"}, "usage"},
        {{"--list-layouts", path("ZPDPCT")}, "usage"},
        {{"--bogus", path("ZPDPCT")}, "unknown option --bogus"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.says);
        const CommandRun run = dump(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(LayoutTest, EveryLayoutIsListedByFile) {
    const CommandRun list = dump({"--list-layouts"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The line end in front of a name ties it to the start of a line. The heading has none, as it
    // comes first.
    for (const char* line : {"FILE          OPTION    RECORDS\n", "\nZPD010                  SystemRecord, StoreDirectoryEntry\n",
                             "\nZPDPCT                  CommParamRecord\n",
                             "\nZPDMISC.NNN             DaypartTable, TimeClockSettings\n",
                             "\nZPD055.NNN    --type 4  DataBlockRecord\n", "\nZPDCOMM.CMD             ModemSetupRecord\n"})
        EXPECT_NE(list.out.find(line), std::string::npos) << line << " in\n" << list.out;
    // Each file listed is one dump knows by its name.
    std::istringstream lines(list.out);
    std::string line;
    // Drops the heading, which names no file.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // The file name ends at the first blank. A pattern then gets a real number: ZPDMISC.NNN
        // becomes ZPDMISC.001.
        std::string name = line.substr(0, line.find(' '));
        if (name.ends_with("NNN")) name.replace(name.size() - 3, 3, "001");
        Args args{path(name)};
        // Adding 7 steps over "--type" and the blank after it, and one character is taken: "--type
        // 4" gives "4". A type of two digits would need a longer cut.
        if (line.find("--type") != std::string::npos) args = {"--type", line.substr(line.find("--type") + 7, 1), path(name)};
        // Ten blanks will do, because a file that is too short for its records is still dumped
        // with status 0; this test is about the name being known.
        putFile(file(name), Bytes(10, ' '));
        const CommandRun run = dump(args);
        EXPECT_EQ(run.status, 0) << line << ": " << run.err;
    }
}

TEST_F(LayoutTest, ACopyIsLoadedByNamingItsLayout) {
    std::istringstream lines("{\"record\":1,\"phoneNumber\":\"555-0199\"}\n");
    std::ostringstream out, err;
    ASSERT_EQ(loadCommand({"--layout", "ZPDPCT", path("ZPDPCT.orig")}, lines, out, err), 0) << err.str();
    // ZPDPCT was filled with the same bytes as the copy, so with the new number set it shows what
    // the copy must hold. Comparing whole files also proves that the load left every other byte
    // alone.
    Bytes expected = fileBytes(file("ZPDPCT"));
    RecordView(expected).setText(commParamRecord::phoneNumber, "555-0199");
    EXPECT_EQ(fileBytes(file("ZPDPCT.orig")), expected);

    std::istringstream more("{\"record\":1}\n");
    std::ostringstream out2, err2;
    // An unknown layout is refused before anything is written, so the copy still holds the result
    // of the first load.
    EXPECT_EQ(loadCommand({"--layout", "nothing", path("ZPDPCT.orig")}, more, out2, err2), 2);
    EXPECT_NE(err2.str().find("no layout \"nothing\""), std::string::npos) << err2.str();
    EXPECT_EQ(fileBytes(file("ZPDPCT.orig")), expected);
}

}  // namespace
}  // namespace zp::tools
