#include "library/startup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <fstream>
#include <limits>
#include <sstream>

#include "library/errhand.h"
#include "platform/core/environment.h"
#include "library/store_check.h"
#include "outside/stand_ins.h"
#include "outside/suite_start.h"
#include "platform/printing/device_printer.h"
#include "platform/printing/printer_setting.h"
#include "platform/printing/spool_printer.h"
#include "platform/program_start/program_start.h"
#include "polling/polling.h"
#include "store_control/store_control.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileText;

namespace fs = std::filesystem;
using testing::CurrentDirectory;
using testing::ProgramTest;
using testing::TemporaryDirectory;


// The permissions replace whatever the umask gave: the owner may do everything, the group may read
// and run, others nothing. The trust tests start from this state, in which no other user can write
// to the program.
void writeExecutable(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Builds the expected result from the block's own program path, so the comparison holds for
// whatever directory the fixture put there.
HandOver mainMenuOf(const CommonBlock& block) {
    return HandOver{HandOver::Kind::handOver, block.text(slot::programPath) + "ZP0000"};
}

// ---------------------------------------------------------------------------
// The start-up sequence, the dispatch and exit

class StartUpTest : public ProgramTest {};

TEST_F(StartUpTest, StoresTheIdentityAndClearsTheScreenUnlessItIsPrepared) {
    struct Case {
        float screenState;
        bool cleared;
    };
    // Only exactly 2 keeps the screen. The value is not rounded and its sign counts, so 2.5 and -2
    // both clear.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{2.5f, true}, Case{-2, true}}) {
        testing::ProgramFixture f;
        f.paintPattern();
        f.block.setNumber(slot::screenState, c.screenState);
        startUp(f.ctx, {"ZP0150", "4.1:007"});
        EXPECT_EQ(f.ctx.programName, "ZP0150");
        EXPECT_EQ(f.block.text(slot::programVersion), "4.1:007");
        // Rows 1 and 25 are both looked at, so that a clear which stops short of the bottom row is
        // noticed.
        EXPECT_EQ(f.rowText(1).empty(), c.cleared) << c.screenState;
        EXPECT_EQ(f.rowText(25).empty(), c.cleared) << c.screenState;
        EXPECT_EQ(f.block.number(slot::screenState), c.screenState) << "the block keeps its screen state";
    }
}

TEST_F(StartUpTest, ExitLeavesAFramedBlinkingWaitOnRow25AndHandsOverToTheMainMenu) {
    paintPattern();
    block.setText(slot::programPath, "C:\\ZP\\");
    // Colours unlike those expected at the end, so the closing checks for 7 on 1 prove that the
    // exit sets them itself.
    screen.color(2, 3);
    HandOver next = exitToMainMenu(ctx);

    EXPECT_EQ(next, (HandOver{HandOver::Kind::handOver, "C:\\ZP\\ZP0000"}));
    const std::uint8_t bright = attributeOf(7 + 8, 1);
    // Adding 16 to a foreground asks for blinking: 7 + 24 = 31 is bright white 15 plus 16. On
    // background 1 that gives the attribute 0x9F, against 0x1F for the steady cells.
    const std::uint8_t brightBlinking = attributeOf(7 + 24, 1);
    EXPECT_EQ(brightBlinking, 0x80 | 0x10 | 0x0F);
    // Ten bytes for columns 1 to 10. Only "-WAIT-" in columns 2 to 7 blinks; the two blanks and
    // the frame at both ends stay steady.
    const std::string expected = "\xB3-WAIT-  \xB3";
    for (int col = 1; col <= 10; ++col) {
        Cell cell = screen.cell(25, col);
        EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(expected[col - 1])) << col;
        EXPECT_EQ(cell.attr, (col >= 2 && col <= 7) ? brightBlinking : bright) << col;
    }
    Cell beyond = screen.cell(25, 11);
    // The painted pattern puts 'A' + (row * 7 + column) % 26 in a cell. Here 25 * 7 + 11 = 186 and
    // 186 % 26 = 4, so an untouched column 11 still holds 'E'.
    EXPECT_EQ(beyond.ch, static_cast<std::uint8_t>('A' + (25 * 7 + 11) % 26)) << "the rest of row 25 stays";
    // A second fixture painted alike supplies the expected row 24, which shows that the wait
    // message did not scroll or overwrite the row above.
    EXPECT_EQ(screen.text(24), [] {
        testing::ProgramFixture untouched;
        untouched.paintPattern();
        return untouched.screen.text(24);
    }());
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 1);
}

TEST_F(StartUpTest, TakingTheFunctionCodeRoundsItAndLeaves999) {
    struct Case {
        float stored;
        int taken;
    };
    // Halves round away from zero, so 2.5 gives 3 and -1.5 gives -2. Values that no int can hold,
    // such as NaN, 1e20 and minus infinity, give 0.
    const Case cases[] = {
        {1, 1},     {2.4f, 2},  {2.5f, 3},   {2.6f, 3},   {0, 0},
        {999, 999}, {-1.5f, -2}, {9, 9},      {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, 0}, {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        // The slot is set afresh in each round because the call before has left 999 in it.
        block.setNumber(slot::functionCode, c.stored);
        EXPECT_EQ(takeFunctionCode(ctx), c.taken) << c.stored;
        EXPECT_EQ(block.number(slot::functionCode), 999.0f) << c.stored;
    }
}

TEST_F(StartUpTest, StoreControlEnteredWith999GoesStraightBackToTheMainMenu) {
    block.setNumber(slot::functionCode, 999);
    // An arbitrary slot with a text in it, to show that the way straight through hands the rest of
    // the block on unchanged.
    block.setText(200, "passed on");
    HandOver next = storeControl::run(ctx);  // no keys: any wait for one would throw

    EXPECT_EQ(next, mainMenuOf(block));
    EXPECT_EQ(block.number(slot::functionCode), 999.0f);
    EXPECT_EQ(screen.text(25, 1, 10), "\xB3-WAIT-  \xB3");
    EXPECT_EQ(rowText(1), "") << "none of its screens is shown";
    EXPECT_EQ(block.text(200), "passed on");
}

TEST_F(StartUpTest, StoreControlTakesTheCodeItIsStartedWithWhateverItIs) {
    struct Case {
        float requested;
        float handedOn;
        bool refusesWithoutStore;
    };
    // Codes 2 and 3 refuse a block without a store (Esc closes the box).
    for (const Case c : {Case{2, 999, true}, Case{3, 999, true}, Case{2.6f, 999, true}, Case{0, 999, false},
                         Case{4, 999, false}, Case{7, 999, false}}) {
        testing::ProgramFixture f;
        f.block.setNumber(slot::functionCode, c.requested);
        // One Esc is queued whether or not it is needed. The count of keys left then tells the two
        // ways apart: 0 when an error box took the key, 1 when the program went straight on to the
        // main menu.
        f.keyboard.then(keys::Esc);
        EXPECT_EQ(storeControl::run(f.ctx), mainMenuOf(f.block)) << c.requested;
        EXPECT_EQ(f.block.number(slot::functionCode), c.handedOn) << c.requested;
        EXPECT_EQ(f.keyboard.remaining(), c.refusesWithoutStore ? 0u : 1u) << c.requested;
    }
}

TEST_F(StartUpTest, ThePollingProgramDoesNotDispatch) {
    block.setNumber(slot::functionCode, 999);
    // A valid store is needed here, since without one the program would stop at its error box
    // before the file type screen.
    block.setText(slot::storeNumber, "004");
    keyboard.then(keys::F1);  // on the file type screen, whatever the code
    EXPECT_EQ(polling::run(ctx), mainMenuOf(block));
    // The prompt is still readable after the return because the exit rewrites only the start of
    // row 25.
    EXPECT_EQ(screen.text(15, 1, 31), "     Enter file type number  : ");
    EXPECT_EQ(block.number(slot::functionCode), 999.0f);
    EXPECT_EQ(keyboard.remaining(), 0u) << "it waited for the key";
}

// Without a store the polling program shows none of its screens and opens
// nothing: the error box says why, and the main menu follows.
TEST_F(StartUpTest, ThePollingProgramNeedsAStore) {
    for (const char* storeNumber : {"XXX", "", "7"}) {
        SCOPED_TRACE(storeNumber);
        testing::ProgramFixture f;
        f.block.setText(slot::storeNumber, storeNumber);
        std::string message;
        f.keyboard.then(keys::Esc);
        // The box is gone once Esc has been taken, so its message has to be copied while the
        // program waits for that key.
        f.keyboard.beforeKey = [&](const Key&) { message = f.rowText(14); };
        EXPECT_EQ(polling::run(f.ctx), mainMenuOf(f.block));
        EXPECT_NE(message.find(kNoStoreSelected), std::string::npos) << message;
        EXPECT_EQ(f.keyboard.remaining(), 0u);
        EXPECT_EQ(f.screen.text(25, 1, 10), "\xB3-WAIT-  \xB3");
        // All rows are searched, so that a parameter screen shown at any height before the refusal
        // would be found.
        for (int row = 1; row <= kScreenRows; ++row)
            EXPECT_EQ(f.screen.text(row).find("polling parameters"), std::string::npos) << "row " << row;
        EXPECT_TRUE(fs::is_empty(f.directory.path())) << "a file was made";
    }
}

TEST(StoreCheck, AStoreIsThreeDigits) {
    const std::pair<const char*, bool> cases[] = {
        {"001", true}, {"098", true}, {"000", true}, {"XXX", false}, {"", false},  {"01", false},
        {"0001", false}, {" 01", false}, {"01 ", false}, {"0A1", false}, {"-01", false},
    };
    for (const auto& [text, isStore] : cases) EXPECT_EQ(isStoreNumber(text), isStore) << '"' << text << '"';
}

// ---------------------------------------------------------------------------
// Failures during a run

class RunStartedTest : public ProgramTest {
protected:
    // Makes the fixture's directory the current one, where the error log is then looked for. As a
    // member of the derived class, `inside` is destroyed before the base's directory.
    RunStartedTest() : inside(directory.path()) {}
    std::string errorLog() const { return fileText(directory.path() / "ZPDELOG"); }
    CurrentDirectory inside;
};

TEST_F(RunStartedTest, TheStartUpRunsBeforeTheProgram) {
    block.setNumber(slot::screenState, 2);
    // Printed before the start-up. The text survives only because the screen state is 2, so it
    // also shows that runStarted passes the block's state on to the start-up sequence.
    screen.printAt(3, 1, "kept");
    HandOver next = runStarted(ctx, {"ZP0055", "4.1:015"}, [](ProgramContext& c) {
        EXPECT_EQ(c.programName, "ZP0055");
        EXPECT_EQ(c.block.text(slot::programVersion), "4.1:015");
        return HandOver{HandOver::Kind::handOver, "zp0pw"};
    });
    EXPECT_EQ(next, (HandOver{HandOver::Kind::handOver, "zp0pw"}));
    EXPECT_EQ(rowText(3), "kept");
}

TEST_F(RunStartedTest, EveryFailureEndsInTheErrorHandlerAndTheMainMenu) {
    struct Case {
        std::string what;
        std::function<void()> fail;
        std::string logged;  // the error number as the log writes it
    };
    // Only a RuntimeError brings a number of its own, here 53. Any other exception is logged as
    // 51, and so is a thrown int, which a handler for std::exception alone would let through.
    const Case cases[] = {
        {"run-time error", [] { throw RuntimeError(errnum::fileNotFound, "ZPD050 missing", 12345); }, "53"},
        {"other exception", [] { throw std::length_error("vector too long"); }, "51"},
        {"keys ran out", [] { throw KeysExhausted(); }, "51"},
        {"not an exception", [] { throw 42; }, "51"},
    };
    for (const Case& c : cases) {
        // Exactly one Enter for each failure: the handler waits for it, and the check for no
        // remaining keys proves that it did.
        keyboard.then(keys::Enter);
        HandOver next = runStarted(ctx, {"ZP0150", "4.1:007"}, [&](ProgramContext&) -> HandOver {
            c.fail();
            return {};
        });
        EXPECT_EQ(next, mainMenuOf(block)) << c.what;
        EXPECT_EQ(keyboard.remaining(), 0u) << c.what << ": the handler waited for Enter";
        std::string log = errorLog();
        EXPECT_NE(log.find("ZP0150"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        // Removed after each round so that the number found in the log comes from the present
        // case; three of the four expect the same 51.
        fs::remove(directory.path() / "ZPDELOG");
    }
}

TEST_F(RunStartedTest, LeavingFromDeepInsideUsesTheGivenHandOver) {
    HandOver next = runStarted(ctx, {"ZP0005", "5.1:002"}, [](ProgramContext&) -> HandOver {
        // LeaveProgram carries its own destination, so the caller gets that instead of the main
        // menu. It does not count as a failure: no log is written, and with no key queued the
        // error handler could not have waited for one.
        throw LeaveProgram{HandOver{HandOver::Kind::freshStart, "data\\zp0copyr"}};
    });
    EXPECT_EQ(next, (HandOver{HandOver::Kind::freshStart, "data\\zp0copyr"}));
    EXPECT_FALSE(fs::exists(directory.path() / "ZPDELOG"));
}

TEST_F(RunStartedTest, WhenTheErrorHandlerFailsAPlainMessageStillLeadsToTheMainMenu) {
    // No keys at all: the handler's wait for Enter fails, and so does the plain message's.
    HandOver next = runStarted(ctx, {"ZP0150", "4.1:007"}, [](ProgramContext&) -> HandOver {
        throw RuntimeError(errnum::diskFull, "disk full writing ZPDRING.001");
    });
    EXPECT_EQ(next, mainMenuOf(block));
    // The plain message consists of the error number, the program's name and the exception's text,
    // and it stays readable on row 24 after the hand-over has been decided.
    EXPECT_NE(rowText(24).find("Error 61 in ZP0150: disk full writing ZPDRING.001"), std::string::npos)
        << rowText(24);
}

// ---------------------------------------------------------------------------
// Finding the next program

class FindProgramTest : public ::testing::Test {
protected:
    // Sets up two places to search. The installation is the current directory and also drive C,
    // while `own` plays the program's own directory and holds names that the installation lacks,
    // so a result shows which place it came from.
    FindProgramTest() : inside(installation.path()) {
        writeExecutable(installation.path() / "zp0000");
        writeExecutable(installation.path() / "zp0pw");
        fs::create_directory(installation.path() / "Data");
        writeExecutable(installation.path() / "Data" / "zp0copyr");
        // A file made by a stream gets no execute permission, which is just what this case needs.
        std::ofstream(installation.path() / "ZP0005") << "not a program";  // not executable
        fs::create_directory(installation.path() / "zp0050");                // a directory
        writeExecutable(own.path() / "zp0sfcn");
        writeExecutable(own.path() / "zp0ed");
    }

    std::optional<fs::path> find(const std::string& name) {
        // Only drive C is mapped, to the installation. For any other drive the lookup returns
        // nothing, and the unmapped drive test relies on that.
        PathResolver paths([this](const std::string& variable) -> std::optional<std::string> {
            if (variable == "ZP_DRIVE_C") return installation.path().string();
            return std::nullopt;
        });
        return findProgram(name, paths, own.path());
    }

    // The order of these members matters. The directories must exist before `inside` enters one of
    // them, and since members are destroyed in reverse, it goes before they do.
    TemporaryDirectory installation;
    TemporaryDirectory own;
    CurrentDirectory inside;
};

TEST_F(FindProgramTest, NamesFindTheirExecutableWithoutRegardToCase) {
    struct Case {
        std::string name;
        std::optional<fs::path> found;
    };
    const fs::path root = installation.path();
    // The result is spelled as on the disk, not as in the request: DATA\ZP0COPYR comes back as
    // Data/zp0copyr, with the directory matched without regard to case as well. A drive gives a
    // path under its mapped directory, while a relative name gives a relative path.
    const Case cases[] = {
        {".\\ZP0000", fs::path("./zp0000")},
        {"C:\\ZP0000", root / "zp0000"},
        {"c:zp0000", root / "zp0000"},
        {"DATA\\ZP0COPYR", fs::path("Data/zp0copyr")},
        {"C:\\data\\zp0copyr", root / "Data" / "zp0copyr"},
        {"zp0pw", fs::path("./zp0pw")},               // a bare name: the current directory first
        {"ZP0SFCN", own.path() / "zp0sfcn"},          // then the program's own directory
        {".\\zp0sfcn", std::nullopt},                 // a name with a directory is looked for only there
        {".\\ZP0005", std::nullopt},                  // not executable
        {"ZP0050", std::nullopt},                     // a directory
        {".\\", std::nullopt},
        {"", std::nullopt},
        {"NOWHERE\\ZP0000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.name), c.found) << c.name;
}

TEST_F(FindProgramTest, AnUnmappedDriveIsReported) {
    // Caught by hand because the error's number matters as well as its type: an unmapped drive has
    // to be told from a name that is merely not found, which returns nothing and does not throw.
    try {
        find("D:\\ZP\\ZP0000");
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number, errnum::pathNotFound);
    }
}

// A fresh start runs only a program that no other user may change: the
// name given may lead into a data directory that others write to.
TEST_F(FindProgramTest, AFreshStartTrustsOnlyAProgramNoOtherUserMayChange) {
    const fs::path root = installation.path();
    writeExecutable(root / "open-to-group");
    // `add` keeps the bits already set. Without it the call would replace them and leave a file
    // that only the group may write.
    fs::permissions(root / "open-to-group", fs::perms::group_write, std::filesystem::perm_options::add);
    writeExecutable(root / "open-to-all");
    fs::permissions(root / "open-to-all", fs::perms::others_write, std::filesystem::perm_options::add);
    // Opening a FIFO may block until another process opens its other end, so a trust check has to
    // be able to refuse one without getting stuck on it.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0700), 0);
    fs::create_symlink(root / "zp0000", root / "link-to-own");
    fs::create_symlink(root / "open-to-all", root / "link-to-open");
    fs::create_symlink(root / "missing", root / "link-to-nothing");
    writeExecutable(root / "of-another-user");
    // Giving a file away normally takes root's rights. Where the call fails, the file still
    // belongs to the user running the test and the case is left out.
    const bool canGiveAway = ::chown((root / "of-another-user").c_str(), 65534, 65534) == 0;
    struct Case {
        std::string name;
        std::string why;  // empty: trusted
    };
    std::vector<Case> cases = {
        {"zp0000", ""},
        {"link-to-own", ""},
        {"open-to-group", "may be changed by other users"},
        {"open-to-all", "may be changed by other users"},
        {"link-to-open", "(a link) leads to what may be changed by other users"},
        {"fifo", "is not a regular file"},
        {"link-to-nothing", "leads to no file"},
        {"Data", "is not a regular file"},
    };
    // The second condition covers a run under that very user id, for whom the file would not be
    // another user's.
    if (canGiveAway && ::geteuid() != 65534) cases.push_back({"of-another-user", "belongs to another user"});
    for (const Case& c : cases) {
        const std::string why = whyNotTrusted(root / c.name);
        if (c.why.empty()) {
            EXPECT_EQ(why, "") << c.name;
        } else {
            // The reason is matched in part, but the path must be the one asked about. For a link
            // this is the link's own path, so the message names what the caller knows.
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
            EXPECT_NE(why.find((root / c.name).string()), std::string::npos) << why;
        }
    }
}

// The directories count too: in one that others may write to, any user may
// put another file in place of a program of root's at any moment; in a
// sticky one each user's files stay their own. What is started is the file
// looked at, every link resolved.
TEST_F(FindProgramTest, AProgramInADirectoryOthersMayChangeIsNotTrusted) {
    const fs::path root = installation.path();
    // The order counts: create_directory makes one level only, so "sticky" has to exist before
    // "sticky/open".
    for (const char* name : {"open", "sticky", "sticky/open"}) {
        fs::create_directory(root / name);
        writeExecutable(root / name / "zp0000");
    }
    fs::permissions(root / "open", fs::perms::all);
    fs::permissions(root / "sticky", fs::perms::all | fs::perms::sticky_bit);
    // A directory open to all inside a sticky one. Its own bits decide, so the sticky parent does
    // not make up for them.
    fs::permissions(root / "sticky/open", fs::perms::all);
    fs::create_symlink(root / "open" / "zp0000", root / "link-into-open");
    fs::create_symlink(root / "sticky" / "zp0000", root / "link-into-sticky");
    struct Case {
        std::string name;
        std::string why;  // empty: trusted
    };
    // Where a link is followed, the reason names the directory the target lies in, not the one
    // that holds the link. The link into "open" is refused although its own directory is in order,
    // and the one into "sticky" is accepted.
    const Case cases[] = {
        {"open/zp0000", (root / "open").string() + " may be changed by other users"},
        {"link-into-open", (root / "open").string() + " may be changed by other users"},
        {"sticky/open/zp0000", (root / "sticky/open").string() + " may be changed by other users"},
        {"sticky/zp0000", ""},
        {"link-into-sticky", ""},
    };
    for (const Case& c : cases) {
        const ProgramTrust trust = checkTrusted(root / c.name);
        if (c.why.empty()) {
            EXPECT_EQ(trust.whyNot, "") << c.name;
            // The path to start is the canonical one. Starting the link's name instead would
            // follow the link a second time, and by then it could lead elsewhere.
            EXPECT_EQ(trust.program, fs::canonical(root / c.name)) << c.name;
        } else {
            EXPECT_NE(trust.whyNot.find(c.why), std::string::npos) << c.name << ": " << trust.whyNot;
            // A refused program comes back with an empty path, so a caller that overlooks the
            // reason still has nothing to start.
            EXPECT_TRUE(trust.program.empty()) << c.name;
        }
        EXPECT_EQ(whyNotTrusted(root / c.name), trust.whyNot);
    }
}

// The print spooler and the like are the system's own: a program of that
// name that PATH or the current directory offers first is never started.
TEST_F(FindProgramTest, ASystemProgramIsLookedForOnlyInTheSystemsDirectories) {
    const ProgramTrust shell = findSystemProgram("sh");
    EXPECT_EQ(shell.whyNot, "");
    // rfind with position 0 can match only at the beginning, so this tests the prefix. Both
    // directories are allowed because systems differ in where they keep sh.
    EXPECT_TRUE(shell.program.string().rfind("/usr/bin/", 0) == 0 || shell.program.string().rfind("/bin/", 0) == 0)
        << shell.program;

    const fs::path marker = installation.path() / "ran";
    // This script would swallow the job and leave the marker behind. Its name exists in no system
    // directory, so the search there must come back empty.
    std::ofstream(installation.path() / "zp-spooler") << "#!/bin/sh\ncat >/dev/null\ntouch " << marker.string() << "\n";
    fs::permissions(installation.path() / "zp-spooler", fs::perms::owner_all);
    const std::string path = environmentVariable("PATH").value_or("/usr/bin:/bin");
    // The script can now be reached in two ways, through its directory and through ".", which is
    // the same place here. The old PATH stays at the end so that other programs are still found.
    setEnvironmentVariable("PATH", installation.path().string() + ":.:" + path);
    const ProgramTrust offered = findSystemProgram("zp-spooler");
    SpoolPrinter printer({"zp-spooler"});
    printer.send("REPORT\r\n");
    // The outcome is stored and not checked at once, so that PATH is put back before any
    // expectation runs.
    int number = 0;
    std::string said;
    try {
        printer.finish();
    } catch (const RuntimeError& error) {
        number = error.number;
        said = error.what();
    }
    setEnvironmentVariable("PATH", path);
    EXPECT_TRUE(offered.program.empty());
    EXPECT_NE(offered.whyNot.find("zp-spooler was not found in the system's directories"), std::string::npos)
        << offered.whyNot;
    EXPECT_EQ(number, errnum::deviceFault) << said;
    EXPECT_NE(said.find("not found in the system's directories"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(marker)) << "the spooler PATH offered ran";
    // A spooler that was not found counts like any other failed one: the job stays pending and
    // could be sent again.
    EXPECT_TRUE(printer.hasPendingJob());
}

// The program that holds the password leaves no core dump, and no other
// process may read its memory.
TEST(ProgramStart, ForbiddenCoreDumps) {
    // Runs in a child process because the limits would stay with the test program: a process
    // without privileges cannot raise a hard limit again. The exit status tells the failures
    // apart, 1 for the core limit and 2 for a process that is still dumpable.
    EXPECT_EQ(testing::inChildProcess([] {
                  forbidCoreDumps();
                  struct rlimit core {};
                  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 1;
                  return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 2;
              }),
              0);
}

TEST(ProgramStart, TheOwnDirectoryHoldsThisTest) {
    fs::path own = ownProgramDirectory();
    ASSERT_FALSE(own.empty());
    // The directory is recognised by the test's own executable, which is expected under this name
    // beside it.
    EXPECT_TRUE(fs::exists(own / "startup_test"));
}

// ---------------------------------------------------------------------------
// The spooler printer

class SpoolPrinterTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return directory.path() / name; }
    // Returns 0 when the step succeeds. Only RuntimeError is turned into a number; any other
    // exception passes through and fails the test.
    static int errorOf(const std::function<void()>& step) {
        try {
            step();
        } catch (const RuntimeError& error) {
            return error.number;
        }
        return 0;
    }
    int errorOfFinish(SpoolPrinter& printer) {
        try {
            printer.finish();
        } catch (const RuntimeError& error) {
            return error.number;
        }
        return 0;
    }
    TemporaryDirectory directory;
};

TEST_F(SpoolPrinterTest, AFinishedJobReachesTheSpoolerWhole) {
    // The argument after the script becomes the shell's $0, so the file's path reaches cat without
    // being quoted inside the script. Appending makes a second job visible behind the first.
    SpoolPrinter printer({"sh", "-c", "cat >> \"$0\"", file("spooled").string()});
    printer.send("\x1b\x0f" "LINE ONE\r\n");
    // The length is given because the text begins with a zero byte, at which a plain literal would
    // end. Printer data may hold any byte, so zeros and 0xFF have to pass unchanged.
    printer.send(std::string("\0\xff\r\n\f", 5));
    EXPECT_FALSE(fs::exists(file("spooled"))) << "nothing goes out before the job is finished";
    printer.finish();
    // The 17 bytes are 2 control codes, 8 letters and blanks, 2 for the line end and the 5 bytes
    // of the second piece.
    EXPECT_EQ(fileText(file("spooled")), std::string("\x1b\x0fLINE ONE\r\n\0\xff\r\n\f", 17));
    EXPECT_FALSE(printer.hasPendingJob());
    printer.finish();  // nothing to send: the spooler is not started
    printer.send("SECOND\r\n");
    printer.finish();
    // What follows byte 17 is exactly the second job. Neither the empty finish nor a repeat of the
    // first job has added anything between them.
    EXPECT_EQ(fileText(file("spooled")).substr(17), "SECOND\r\n");
}

TEST_F(SpoolPrinterTest, ASpoolerThatFailsIsAPrinterNotReadyAndTheJobIsKept) {
    struct Case {
        std::string what;
        std::vector<std::string> command;
        int number;
    };
    // The error number comes from how the spooler ended and what it said. The four lp cases all
    // exit with 1 and differ only in the message on standard error. A spooler killed by a signal
    // gives a timeout although it read nothing, while one that exits with 0 without reading is a
    // device fault.
    const Case cases[] = {
        {"refuses", {"sh", "-c", "cat >/dev/null; exit 3"}, errnum::outOfPaper},
        {"not installed", {"/nonexistent/lp"}, errnum::deviceFault},
        {"does not read", {"true"}, errnum::deviceFault},
        {"killed", {"sh", "-c", "kill -9 $$"}, errnum::deviceTimeout},
        {"no such queue", {"sh", "-c", "cat >/dev/null; echo 'lp: Error - The printer or class does not exist.' >&2; exit 1"},
         errnum::deviceFault},
        {"no default queue", {"sh", "-c", "cat >/dev/null; echo 'lp: Error - No default destination.' >&2; exit 1"},
         errnum::deviceFault},
        {"queue rejects jobs", {"sh", "-c", "cat >/dev/null; echo 'lp: Destination \"q\" is not accepting jobs.' >&2; exit 1"},
         errnum::outOfPaper},
        {"no scheduler", {"sh", "-c", "cat >/dev/null; echo 'lp: Scheduler is not running.' >&2; exit 1"},
         errnum::deviceTimeout},
    };
    for (const Case& c : cases) {
        SpoolPrinter printer(c.command);
        // One mebibyte, so the sender is still writing when a spooler that reads nothing has
        // ended. A short job would fit into the pipe and could hide that failure.
        printer.send(std::string(1 << 20, 'x'));  // more than a pipe holds
        int number = errorOfFinish(printer);
        EXPECT_EQ(number, c.number) << c.what;
        // Whatever the number, it must belong to the group that callers treat as a printer not
        // ready; together with the job kept below, this makes another try possible.
        EXPECT_TRUE(isPrinterNotReady(number)) << c.what;
        EXPECT_TRUE(printer.hasPendingJob()) << c.what;
    }
}

TEST_F(SpoolPrinterTest, ADiscardedJobIsNeverSent) {
    SpoolPrinter printer({"sh", "-c", "cat >> \"$0\"", file("spooled").string()});
    printer.send("DROPPED\r\n");
    // Discarding empties the pending job but leaves the printer usable: the finish that follows
    // sends nothing, and a later job goes out alone.
    printer.discard();
    printer.finish();
    printer.send("KEPT\r\n");
    printer.finish();
    EXPECT_EQ(fileText(file("spooled")), "KEPT\r\n");
}

// ---------------------------------------------------------------------------
// ZP_PRINTER and the printer as a device or a file

TEST_F(SpoolPrinterTest, TheSettingChoosesWherePrintingGoes) {
    // No setting and an empty one both mean the spooler with its default queue, and a bare word
    // names a queue. The cases below add a "file:" prefix for an appended file and a path for a
    // device.
    EXPECT_NE(dynamic_cast<SpoolPrinter*>(printerForSetting(std::nullopt).get()), nullptr);
    EXPECT_NE(dynamic_cast<SpoolPrinter*>(printerForSetting("").get()), nullptr);
    EXPECT_NE(dynamic_cast<SpoolPrinter*>(printerForSetting("zptest").get()), nullptr);
    // The raw option asks lp to pass the data on unfiltered, which the control codes in a job
    // depend on.
    EXPECT_EQ(SpoolPrinter::queueCommand("zptest"), (std::vector<std::string>{"lp", "-d", "zptest", "-s", "-o", "raw"}));
    EXPECT_EQ(SpoolPrinter::defaultCommand(), (std::vector<std::string>{"lp", "-s", "-o", "raw"}));

    // file:PATH appends each job; the file is made when missing.
    std::unique_ptr<Printer> appended = printerForSetting("file:" + file("report.prn").string());
    appended->send(std::string("\x1b\x0f" "ONE\r\n\f", 8));
    appended->finish();
    appended->send("TWO\r\n");
    appended->finish();
    // 13 bytes: 8 from the first job and 5 from the second. The explicit length matches the way
    // the first job was built.
    EXPECT_EQ(fileText(file("report.prn")), std::string("\x1b\x0f" "ONE\r\n\fTWO\r\n", 13));

    // A device path must be there: a missing one is a device fault, and no
    // file is made in its place.
    std::unique_ptr<Printer> device = printerForSetting(file("lp0").string());
    device->send("LOST?\r\n");
    // The failed job stays with this printer object, and the finish after the FIFO is made sends
    // that same job, with no second send.
    EXPECT_EQ(errorOf([&] { device->finish(); }), errnum::deviceFault);
    EXPECT_FALSE(fs::exists(file("lp0")));
    // Made ready (a FIFO that a reader holds stands in for the device), the
    // job kept goes out once.
    ASSERT_EQ(::mkfifo(file("lp0").c_str(), 0600), 0);
    // A non-blocking open for reading returns at once even without a writer. The reader has to be
    // there before finish, because opening a FIFO for writing either waits for a reader or fails.
    const int reader = ::open(file("lp0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    device->finish();
    char got[64] = {};
    // Seven bytes are one copy of the job, so the failed attempt before has left nothing to be
    // sent twice. The buffer starts as zeros, which ends the text for the comparison below.
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "LOST?\r\n");
    ::close(reader);
}

TEST_F(SpoolPrinterTest, ADeviceThatFailsIsAPrinterNotReadyAndTheJobIsKept) {
    struct Case {
        std::string what;
        std::filesystem::path path;
        DevicePrinter::Kind kind;
        int number;
    };
    // On Linux /dev/full accepts an open and fails a write with "no space left", which counts as
    // out of paper. An appended file is created when missing, but its directory is not, so that
    // case is a device fault too.
    const Case cases[] = {
        {"full", "/dev/full", DevicePrinter::Kind::device, errnum::outOfPaper},
        {"missing", "/nonexistent/lp0", DevicePrinter::Kind::device, errnum::deviceFault},
        {"a file in a missing directory", "/nonexistent/report.prn", DevicePrinter::Kind::appendedFile,
         errnum::deviceFault},
        {"a directory", "/", DevicePrinter::Kind::device, errnum::deviceFault},
    };
    for (const Case& c : cases) {
        DevicePrinter printer(c.path, c.kind);
        printer.send(std::string(1 << 16, 'x'));
        EXPECT_EQ(errorOf([&] { printer.finish(); }), c.number) << c.what;
    }
    // A busy or unready device is hard to bring about with real files, so these error codes are
    // put to the mapping directly.
    EXPECT_EQ(DevicePrinter::errorOf(EBUSY), errnum::deviceTimeout);
    EXPECT_EQ(DevicePrinter::errorOf(EAGAIN), errnum::deviceTimeout);
    EXPECT_EQ(DevicePrinter::errorOf(EIO), errnum::deviceFault);
}

// ---------------------------------------------------------------------------
// The outside stand-ins

// A store directory: eight slots over the suite settings, then the stores.
void writeStoreDirectory(const fs::path& zpd010, const std::vector<std::string>& slots) {
    std::string bytes(8 * 33, ' ');
    // Padding first and cutting afterwards gives exactly 33 bytes for a short or a long entry; a
    // slot of another length would shift those behind it.
    for (const std::string& slot : slots) bytes += (slot + std::string(33, ' ')).substr(0, 33);
    std::ofstream(zpd010, std::ios::binary) << bytes;
}

class MainMenuTest : public ProgramTest {
protected:
    // Only queues the keys; they are read when the menu runs, in the order in which they were
    // queued.
    void pressDown(int times) {
        for (int i = 0; i < times; ++i) keyboard.then(keys::Down);
    }
    // The number of functions is also the number of Downs that leads from the first item to the
    // one after the last function. That is "Select store" when there are stores and "Quit to the
    // shell" when there are none.
    int itemCount() const { return static_cast<int>(outside::menuFunctions().size()); }
};

TEST_F(MainMenuTest, ChoosingAFunctionSetsItsCodeAndHandsOverToItsProgram) {
    struct Case {
        int downs;
        std::string program;
        float functionCode;
    };
    // The program alone does not identify a choice: ZP0005 and ZP0150 both serve more than one
    // item, and the function code tells them apart. The entry -1 stands for two Ups, the first to
    // the quitting item and the second to the last function, with the same result as ten Downs.
    const Case cases[] = {
        {3, "ZP0005", 9}, {4, "ZP0005", 8}, {9, "ZP0150", 1}, {10, "ZP0150", 2}, {-1, "ZP0150", 2},
    };
    for (const Case& c : cases) {
        testing::ProgramFixture f;
        // The value a finished program leaves behind, so the check of the code proves that the
        // menu has overwritten it.
        f.block.setNumber(slot::functionCode, 999);
        if (c.downs >= 0) {
            for (int i = 0; i < c.downs; ++i) f.keyboard.then(keys::Down);
        } else {
            f.keyboard.then(keys::Up).then(keys::Up);  // the bar wraps round past "Quit to the shell"
        }
        f.keyboard.then(keys::Enter);
        EXPECT_EQ(outside::mainMenu(f.ctx), (HandOver{HandOver::Kind::handOver, f.directory.prefix() + c.program}))
            << c.downs;
        EXPECT_EQ(f.block.number(slot::functionCode), c.functionCode) << c.downs;
    }
}

// Every function of the menu is built now, the communications parameters
// of a store and of its time clock last: no choice is left that says "not
// built yet". Those two hand over to the store control program with their
// codes, as every other function does.
TEST_F(MainMenuTest, EveryFunctionIsBuiltAndTheCommunicationsScreensHandOverToTheStoreControlProgram) {
    for (const outside::MenuFunction& function : outside::menuFunctions())
        EXPECT_TRUE(function.built) << function.label;
    struct Case {
        int downs;
        std::string label;
        float functionCode;
    };
    const Case cases[] = {
        {1, "Store communications", 2}, {2, "Time clock communications", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::ProgramFixture f;
        f.block.setNumber(slot::functionCode, 999);
        for (int i = 0; i < c.downs; ++i) f.keyboard.then(keys::Down);
        f.keyboard.then(keys::Enter);
        EXPECT_EQ(outside::mainMenu(f.ctx), (HandOver{HandOver::Kind::handOver, f.directory.prefix() + "ZP0050"}));
        EXPECT_EQ(f.block.number(slot::functionCode), c.functionCode);
        // Ties the position on the screen to the position in the table: the item reached after so
        // many Downs is the entry with that index.
        EXPECT_EQ(outside::menuFunctions()[static_cast<std::size_t>(c.downs)].label, c.label);
    }
}

// The menu's F1 quits to the shell, the store picker's F1 only cancels the
// picker: each says so, and the menu's hint is not shown under the picker.
TEST_F(MainMenuTest, TheMenuAndTheStorePickerEachNameTheirOwnKeys) {
    writeStoreDirectory(directory.path() / "ZPD010", {"03North Side", "07Harbour View"});
    // The list is read as pairs of digits, so "0307" admits stores 03 and 07.
    block.setText(slot::storeAccessList, "0307");
    struct Shown {
        std::string row24, row25;
    };
    std::vector<Shown> shown;
    // Both hint rows are recorded once for each key, before it acts, so the record follows the
    // keys one for one.
    keyboard.beforeKey = [&](const Key&) { shown.push_back({rowText(24), rowText(25)}); };
    pressDown(itemCount());  // "Select store"
    keyboard.then(keys::Enter).then(keys::F1);  // F1 in the picker: cancelled
    keyboard.then(keys::F1);                    // F1 in the menu: the shell
    EXPECT_EQ(outside::mainMenu(ctx), (HandOver{HandOver::Kind::quit, ""}));
    const Shown menu{"Up/Down: move   Enter: choose   [F1]: quit to the shell", ""};
    const Shown picker{"", "Up/Down: move   Enter: choose the store   [F1]: cancel"};
    // The menu is on show for the Downs and for the Enter that opens the picker, which makes
    // itemCount() + 1 entries. One entry for the picker and one for the menu after it complete the
    // list.
    std::vector<Shown> expected(static_cast<std::size_t>(itemCount()) + 1, menu);
    expected.push_back(picker);
    expected.push_back(menu);
    // Stops the test when the counts differ, since the loop below uses one index for both lists.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].row24, expected[i].row24) << "key " << i;
        EXPECT_EQ(shown[i].row25, expected[i].row25) << "key " << i;
    }
    EXPECT_EQ(block.text(slot::storeNumber), "") << "cancelled";
}

TEST_F(MainMenuTest, TheExitKeyOrTheLastItemQuitsToTheShell) {
    keyboard.then(keys::F1);
    EXPECT_EQ(outside::mainMenu(ctx), (HandOver{HandOver::Kind::quit, ""}));
    EXPECT_EQ(rowText(3), "Store: No store selected");

    pressDown(itemCount());  // no stores: the item after the functions is "Quit to the shell"
    keyboard.then(keys::Enter);
    EXPECT_EQ(outside::mainMenu(ctx), (HandOver{HandOver::Kind::quit, ""}));
}

TEST_F(MainMenuTest, StoresOfTheDirectoryCanBeChosen) {
    // The picker offers only what the access list admits, so 99 and 08 are left out. One Down
    // therefore leads from 03 to 07, although another slot lies between them in the directory.
    writeStoreDirectory(directory.path() / "ZPD010", {"03North Side", "99not a store", "07Harbour View", "08Closed"});
    block.setText(slot::storeAccessList, "0307");
    pressDown(itemCount());  // "Select store"
    keyboard.then(keys::Enter).then(keys::Down).then(keys::Enter);  // the second store
    // Choosing a store does not end the run. The menu comes back with the new store in its title
    // line, and F1 is needed to leave it.
    keyboard.then(keys::F1);
    EXPECT_EQ(outside::mainMenu(ctx), (HandOver{HandOver::Kind::quit, ""}));
    EXPECT_EQ(block.text(slot::storeNumber), "007");
    EXPECT_EQ(block.text(slot::storeTitle), "007 Harbour View");
    EXPECT_EQ(rowText(3), "Store: 007 Harbour View");
}

// The menu starts again on the item last chosen: a function's item is kept
// in the block across the hand-over, in a slot no program of the system
// uses; "Select store" within the run. Enter alone then chooses it again.
TEST_F(MainMenuTest, TheBarStartsOnTheFunctionLastChosen) {
    struct Case {
        int downs;
        std::string program;
        float functionCode;
    };
    const Case cases[] = {{0, "ZP0050", 1}, {5, "ZP0005", 7}, {8, "ZP0055", 1}, {10, "ZP0150", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downs);
        testing::ProgramFixture f;
        for (int i = 0; i < c.downs; ++i) f.keyboard.then(keys::Down);
        f.keyboard.then(keys::Enter);
        const HandOver chosen{HandOver::Kind::handOver, f.directory.prefix() + c.program};
        EXPECT_EQ(outside::mainMenu(f.ctx), chosen);
        // The slot counts items from 1, so a choice after 5 Downs is kept as 6. That leaves 0, the
        // value of an unset number, free to mean no choice.
        EXPECT_EQ(f.block.number(outside::kLastChoiceSlot), static_cast<float>(c.downs + 1));
        // The function's program hands the block back: the menu starts again.
        f.block.setNumber(slot::functionCode, 999);
        std::uint8_t barRowAttr = 0, firstRowAttr = 0;
        // Set only now, so it sees nothing of the first run. The items start at row 8, which puts
        // the bar of a choice after 5 Downs on row 13, before a key has been pressed.
        f.keyboard.beforeKey = [&](const Key&) {
            barRowAttr = f.attrAt(8 + c.downs, 30);
            firstRowAttr = f.attrAt(8, 30);
        };
        f.keyboard.then(keys::Enter);
        EXPECT_EQ(outside::mainMenu(f.ctx), chosen);
        EXPECT_EQ(f.block.number(slot::functionCode), c.functionCode);
        EXPECT_EQ(barRowAttr, testing::ProgramFixture::kHighlight);
        // After no Downs the chosen row is the first row itself, so it has to be highlighted; in
        // the other cases it must have lost the bar.
        EXPECT_EQ(firstRowAttr, c.downs == 0 ? testing::ProgramFixture::kHighlight : testing::ProgramFixture::kNormal);
    }
}

// A slot that names no item of the menu (a block from elsewhere, a menu
// with fewer items) starts on the first item.
TEST_F(MainMenuTest, ALastChoiceThatIsNoItemStartsOnTheFirst) {
    // 14 lies just past the end of the menu, and -1e30 is beyond the range of int. The range has
    // to be checked on the float, because converting such a value is undefined in C++.
    for (const float kept : {0.0f, -1.0f, 14.0f, 1e9f, -1e30f}) {
        SCOPED_TRACE(kept);
        testing::ProgramFixture f;
        f.block.setNumber(outside::kLastChoiceSlot, kept);
        f.keyboard.then(keys::Enter);
        EXPECT_EQ(outside::mainMenu(f.ctx), (HandOver{HandOver::Kind::handOver, f.directory.prefix() + "ZP0050"}));
        EXPECT_EQ(f.block.number(slot::functionCode), 1.0f);
    }
    testing::ProgramFixture f;
    // A text in place of a number counts as no choice. It is not read as the digit it shows, or
    // the bar would start on the ninth item.
    f.block.setSlotValue(outside::kLastChoiceSlot, std::string("9"));
    f.keyboard.then(keys::Enter);
    EXPECT_EQ(outside::mainMenu(f.ctx), (HandOver{HandOver::Kind::handOver, f.directory.prefix() + "ZP0050"}));
}

TEST_F(MainMenuTest, AfterTheStorePickerTheBarStaysOnSelectStore) {
    writeStoreDirectory(directory.path() / "ZPD010", {"03North Side", "07Harbour View"});
    block.setText(slot::storeAccessList, "0307");
    pressDown(itemCount());  // "Select store"
    keyboard.then(keys::Enter).then(keys::Down).then(keys::Enter);  // the second store
    // A single Enter reopens the picker only if the bar stayed where it was; on the first item it
    // would hand over to that function's program. The picker itself starts on its first store
    // again, which gives 003 in the end.
    keyboard.then(keys::Enter);                                       // "Select store" again
    keyboard.then(keys::Enter);                                       // the first store
    keyboard.then(keys::F1);
    EXPECT_EQ(outside::mainMenu(ctx), (HandOver{HandOver::Kind::quit, ""}));
    EXPECT_EQ(block.text(slot::storeNumber), "003");
}

TEST_F(MainMenuTest, ManyStoresArePagedSoThatEveryOneFitsOnTheScreen) {
    std::vector<std::string> slots;
    // Numbers below 10 get a leading zero, since a slot's store number takes two characters.
    for (int n = 1; n <= 30; ++n) slots.push_back((n < 10 ? "0" : "") + std::to_string(n) + "Store " + std::to_string(n));
    writeStoreDirectory(directory.path() / "ZPD010", slots);
    std::string everyStore;
    for (int n = 1; n <= 98; ++n) everyStore += (n < 10 ? "0" : "") + std::to_string(n);
    block.setText(slot::storeAccessList, everyStore);

    std::vector<int> lowestFrameRows;
    keyboard.beforeKey = [&](const Key&) {
        // Searching from the bottom upwards finds the lowest frame first, even when another menu
        // is still drawn behind the picker.
        for (int row = kScreenRows; row >= 1; --row) {
            if (screen.text(row).find('\xC8') != std::string::npos) {  // the menu's bottom-left corner
                lowestFrameRows.push_back(row);
                break;
            }
        }
    };
    pressDown(itemCount());  // "Select store"
    keyboard.then(keys::Enter);
    // Fourteen Downs pass the 14 stores of a page and stop on the item that leads to the next. Two
    // full pages hold 28 of the 30 stores, so the third has 29 and 30, and one Down reaches the
    // last.
    pressDown(14);  // page 1: stores 1-14, then "More stores..."
    keyboard.then(keys::Enter);
    pressDown(14);  // page 2: stores 15-28
    keyboard.then(keys::Enter);
    keyboard.then(keys::Down).then(keys::Enter);  // page 3: stores 29-30; the second one
    keyboard.then(keys::F1);
    EXPECT_EQ(outside::mainMenu(ctx), (HandOver{HandOver::Kind::quit, ""}));
    EXPECT_EQ(block.text(slot::storeNumber), "030");
    EXPECT_EQ(block.text(slot::storeTitle), "030 Store 30");
    // The last row must stay free of the frame, because the picker shows its key hint there.
    for (int row : lowestFrameRows) EXPECT_LE(row, kScreenRows - 1);
}

TEST_F(MainMenuTest, TheOtherStandInsShowWhatTheyWereGivenAndHandBack) {
    block.setText(slot::editFileName, "zpdcomf.");
    keyboard.then("x");
    EXPECT_EQ(outside::editor(ctx), mainMenuOf(block));
    EXPECT_NE(screen.text(3).find("\"zpdcomf.\""), std::string::npos) << screen.text(3);

    block.setText(slot::returnProgram, "ZP0000");
    block.setNumber(slot::functionCode, 1);
    keyboard.then("x");
    EXPECT_EQ(outside::terminalCrossReference(ctx), mainMenuOf(block));
    EXPECT_EQ(rowText(4), "functionCode: 1");

    keyboard.then("x");
    EXPECT_EQ(outside::noValidStores(ctx), mainMenuOf(block));
    EXPECT_EQ(rowText(1), "No valid stores in system....");
    keyboard.then("q");
    EXPECT_EQ(outside::noValidStores(ctx), (HandOver{HandOver::Kind::quit, ""}));
}

class SuiteStartTest : public ::testing::Test {
protected:
    SuiteStartTest() : inside(installation.path()) {}

    // Writes a drive record of 128 bytes, with the data path at offset 0 and the program path at
    // offset 40. Replacing as many characters as the path has keeps the length, and an empty path
    // leaves its field blank.
    void writeDrives(const std::string& dataPath, const std::string& programPath) {
        std::string record(128, ' ');
        record.replace(0, dataPath.size(), dataPath);
        record.replace(40, programPath.size(), programPath);
        record[127] = '\x7f';
        std::ofstream(installation.path() / "ZPD000", std::ios::binary) << record;
    }

    TemporaryDirectory installation;
    CurrentDirectory inside;
    // No drive is mapped, so only relative paths can be resolved; the test with drive Q depends on
    // this.
    PathResolver paths{[](const std::string&) -> std::optional<std::string> { return std::nullopt; }};
};

TEST_F(SuiteStartTest, TheFreshBlockTakesTheDrivesAndTheFirstStore) {
    writeDrives("STORES\\", "BIN\\");
    fs::create_directory(installation.path() / "stores");
    // Directory and file are written in small letters although the drive record says STORES\, so
    // both must be found without regard to case. The blank slot in front is skipped, which makes
    // 05 the first store.
    writeStoreDirectory(installation.path() / "stores" / "zpd010", {"  ", "05Main Street", "06Airport"});
    CommonBlock block = outside::freshSuiteBlock(paths);
    EXPECT_EQ(block.text(slot::dataPath), "STORES\\");
    EXPECT_EQ(block.text(slot::programPath), "BIN\\");
    EXPECT_EQ(block.text(slot::storeNumber), "005");
    EXPECT_EQ(block.text(slot::storeTitle), "005 Main Street");
    EXPECT_EQ(block.text(slot::startupStatus), "");
    EXPECT_EQ(block.text(slot::exitKey), keys::F1);
}

TEST_F(SuiteStartTest, BlankOrMissingDrivesMeanTheInstallationsOwnDirectories) {
    fs::create_directory(installation.path() / "data");
    CommonBlock block = outside::freshSuiteBlock(paths);
    EXPECT_EQ(block.text(slot::dataPath), "data\\");
    EXPECT_EQ(block.text(slot::programPath), ".\\");
    // Without a store directory the store number becomes XXX, which is not three digits, and
    // programs that need a store refuse it.
    EXPECT_EQ(block.text(slot::storeNumber), "XXX");
    EXPECT_FALSE(fs::exists(installation.path() / "ZPD000")) << "the drive file is only read";

    writeDrives("", "");
    // The record exists now but both paths are blank, and that has to lead to the same default as
    // having no record.
    EXPECT_EQ(outside::freshSuiteBlock(paths).text(slot::dataPath), "data\\");
}

// The drive file is only read: one its user may not write starts the suite
// all the same, and so does a store directory the user may only read.
TEST_F(SuiteStartTest, AReadOnlyDriveFileStillStartsTheSuite) {
    writeDrives("STORES\\", "BIN\\");
    fs::create_directory(installation.path() / "stores");
    writeStoreDirectory(installation.path() / "stores" / "zpd010", {"  ", "05Main Street"});
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(installation.path() / "ZPD000", readOnly);
    fs::permissions(installation.path() / "stores" / "zpd010", readOnly);
    // Other users may enter and list the installation but not write to it, so opening a file there
    // for writing, or making one, would fail for the user below.
    fs::permissions(installation.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Another user is needed because root may write in spite of these permissions, and a test run
    // as root would then prove nothing.
    EXPECT_EQ(testing::asUnprivilegedUser([&] {
                  const CommonBlock block = outside::freshSuiteBlock(paths);
                  return block.text(slot::dataPath) == "STORES\\" && block.text(slot::storeNumber) == "005" ? 0 : 1;
              }),
              0);
}

TEST_F(SuiteStartTest, AnUnreachableDataDirectoryIsReportedToTheSuite) {
    writeDrives("MISSING\\", ".\\");
    EXPECT_EQ(outside::freshSuiteBlock(paths).text(slot::startupStatus), "INVALID ZPD050");
    // Unlike the search for a program, which throws for a drive that is not mapped, building the
    // block reports it in the same status as a missing directory. The caller gets a block in both
    // cases.
    writeDrives("Q:\\ZP\\", ".\\");  // a drive that is not mapped
    EXPECT_EQ(outside::freshSuiteBlock(paths).text(slot::startupStatus), "INVALID ZPD050");
}

TEST_F(SuiteStartTest, APrinterCodeFileGivesTheBlockItsPrinterCodes) {
    fs::create_directory(installation.path() / "data");
    EXPECT_EQ(outside::freshSuiteBlock(paths).text(slot::printerCodes), "");
    EXPECT_FALSE(fs::exists(installation.path() / "ZPD111")) << "the printer code file is only read";

    // Every byte that should not be taken is an x, so a wrong offset or length would show up in
    // the result. The codes are bytes 0 to 5 and 40 to 45, joined to 12.
    std::string codes(256, 'x');
    codes.replace(0, 6, std::string("\x1b\x0f\x00\x12\x00\xff", 6));
    codes.replace(40, 6, "ABCDEF");
    std::ofstream(installation.path() / "ZPD111", std::ios::binary) << codes;
    EXPECT_EQ(outside::freshSuiteBlock(paths).text(slot::printerCodes), std::string("\x1b\x0f\x00\x12\x00\xff", 6) + "ABCDEF");

    std::ofstream(installation.path() / "ZPD111", std::ios::binary | std::ios::trunc) << "\x1b\x0f";
    // The 2 bytes that are there come first and 10 zeros fill up the rest, so the codes keep their
    // length of 12 and their positions.
    EXPECT_EQ(outside::freshSuiteBlock(paths).text(slot::printerCodes), std::string("\x1b\x0f") + std::string(10, '\0'))
        << "a cut file reads as zeros where it holds nothing";
}

TEST(SuiteStart, OnlyAbandonedPrivateBlockDirectoriesAreRemoved) {
    TemporaryDirectory base;
    // The child ends at once and is waited for, which releases its number. Until that wait it
    // would remain as a zombie and still count as a process.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    // The test's own process surely runs throughout, so a directory named after it must be kept.
    const std::string alive = std::to_string(::getpid());

    auto makeDirectory = [&](const std::string& name, std::vector<std::string> files) {
        fs::create_directory(base.path() / name);
        for (const std::string& file : files) std::ofstream(base.path() / name / file) << "x";
    };
    makeDirectory("zp-common-" + dead + "-abcdef", {"ZPCOMMON", "ZPCOMMON.screen"});
    makeDirectory("zp-common-" + dead + "-ghijkl", {});
    // One strange file protects the whole directory. The contents have to be looked through before
    // anything is deleted, and the last check shows that even ZPCOMMON is still there.
    makeDirectory("zp-common-" + dead + "-mnopqr", {"ZPCOMMON", "notes.txt"});  // something else in it
    makeDirectory("zp-common-" + alive + "-abcdef", {"ZPCOMMON"});            // its run goes on
    makeDirectory("zp-common-abcdef", {"ZPCOMMON"});                          // not named by a process
    makeDirectory("other-" + dead + "-abcdef", {});

    outside::removeAbandonedBlockDirectories(base.path());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(base.path())) left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with the fixed list.
    std::sort(left.begin(), left.end());
    // Of the six directories two go: the dead process's one with just the block and its screen,
    // and its empty one. The others are kept for an extra file, a live process, a name without a
    // process number and a different prefix.
    EXPECT_EQ(left, (std::vector<std::string>{"other-" + dead + "-abcdef", "zp-common-" + alive + "-abcdef",
                                              "zp-common-" + dead + "-mnopqr", "zp-common-abcdef"}));
    EXPECT_TRUE(fs::exists(base.path() / ("zp-common-" + dead + "-mnopqr") / "notes.txt"));
    EXPECT_TRUE(fs::exists(base.path() / ("zp-common-" + dead + "-mnopqr") / "ZPCOMMON"));
}

}  // namespace
}  // namespace zp
