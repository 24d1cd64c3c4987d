/*
 * Runs storeCommand against a fresh installation and checks the two files it has to keep in step:
 * ZPD010, the store directory with its slots, and ZPD050, with a control record for each store
 * added. Tests read the files back directly as well as through the list action, so the command is
 * not its own only witness. Refusals, a file locked by another program and kills in mid-change are
 * judged by comparing the data directory with a copy taken beforehand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>

#include "library/encoding.h"
#include "library/text.h"
#include "platform/files/record_file.h"
#include "platform/files/whole_file.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "tests/support/command_run.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;
namespace dir = storeDirectoryEntry;
namespace scr = storeControlRecord;

using testing::CommandRun;

// An installation from `zpctl init`, which has no store.
class StoreTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so root exists by the time suite() uses it.
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    StoreTest() {
        std::ostringstream out, err;
        EXPECT_EQ(initCommand({"--programs-from", root.path().string(), suite().string()}, out, err), 0) << err.str();
    }
    fs::path suite() const { return root.path() / "suite"; }
    fs::path data(const std::string& name) const { return suite() / "data" / name; }
    // Puts the option for the suite's place right behind the action, so {"add", "1", "X"} runs as
    // add -C SUITE 1 X. With no arguments it goes first, as there is no action to follow.
    CommandRun store(Args args) const {
        args.insert(args.begin() + (args.empty() ? 0 : 1), {"-C", suite().string()});
        std::ostringstream out, err;
        const int status = storeCommand(args, out, err);
        return {status, out.str(), err.str()};
    }
    std::vector<storeFiles::StoreListing> directory() const { return storeFiles::readStoreDirectory(data("ZPD010")); }
    // A copy of the whole data directory by name. Comparing two of them shows a file that was
    // added or removed as well as one that was changed. Links are left out.
    std::map<std::string, Bytes> dataFiles() const {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(suite() / "data"))
            if (!entry.is_symlink()) files[entry.path().filename().string()] = fileBytes(entry.path());
        return files;
    }

    testing::TemporaryDirectory root;
};

TEST_F(StoreTest, TheFirstStoreGetsASlotAndTheControlRecordOfANewStore) {
    const CommandRun run = store({"add", "1", "FIRST STORE"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "store 01 (FIRST STORE) added to the store directory (slot 9)\n"
              "a control record for store 001 added to ZPD050 (record 1)\n");

    // The suite settings record as a new one starts, blanks behind it, and slot 9.
    Bytes expected = systemRecord::layout.newRecord();
    // Blanks fill the file up to the first slot, which is slot 9. With slots of 33 bytes that is 8
    // * 33 = 264 bytes, and the store's entry starts right behind them.
    expected.resize((dir::firstSlot - 1) * dir::recordLength, ' ');
    // A slot is 33 bytes: 2 for the number, 20 for the name and 11 blanks. The directory writes
    // the store as 01, while its control record has 001.
    const std::string slot = "01" + fitText("FIRST STORE", 20) + std::string(11, ' ');
    expected.insert(expected.end(), slot.begin(), slot.end());
    EXPECT_EQ(fileBytes(data("ZPD010")), expected);
    EXPECT_EQ(fileBytes(data("ZPD050")), storeFiles::newStoreControlRecord("001", fitText("FIRST STORE", 20)));
    EXPECT_EQ(directory(), (std::vector<storeFiles::StoreListing>{{"01", fitText("FIRST STORE", 20)}}));

    const CommandRun listed = store({"list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "01  FIRST STORE\n");
}

TEST_F(StoreTest, StoresAreAddedRenamedAndRemovedInTheirSlots) {
    ASSERT_EQ(store({"add", "7", "Harbour View"}).status, 0);
    ASSERT_EQ(store({"add", "012", "Caf\u00e9 \u00c7a"}).status, 0);
    ASSERT_EQ(store({"add", "03", "Airport"}).status, 0);
    // The list follows the slots and not the numbers: 07, 12 and 03 stand in the order they were
    // added. It also shows that 7 and 012 are brought to two digits.
    EXPECT_EQ(store({"list"}).out, "07  Harbour View\n12  Caf\u00e9 \u00c7a\n03  Airport\n");
    // The literal is split because a is a hex digit, and "\x80a" would be read as a single escape.
    EXPECT_EQ(directory()[1].name, fitText("Caf\x82 \x80" "a", 20));

    // A rename changes the name in the directory and in the control record, nothing else.
    Bytes records = fileBytes(data("ZPD050"));
    // Store 12 was added second, so its record is the second in the file. The address is filled in
    // to prove that the rename leaves the record's other fields alone.
    RecordView(std::span(records).subspan(scr::recordLength, scr::recordLength)).setText(scr::streetAddress, "1 Quay");
    putFile(data("ZPD050"), records);
    const CommandRun renamed = store({"rename", "12", "Quayside"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_NE(renamed.out.find("store 12 renamed from Caf\u00e9 \u00c7a to Quayside"), std::string::npos) << renamed.out;
    // Makes the same change to the copy in memory, so the comparison below allows the new name and
    // nothing more.
    RecordView(std::span(records).subspan(scr::recordLength, scr::recordLength))
        .setText(scr::storeName, fitText("Quayside", 20));
    EXPECT_EQ(fileBytes(data("ZPD050")), records);

    // A store removed leaves its slot free and its files; the next store
    // added takes the slot, a store added again finds its record kept.
    putFile(data("ZPDMISC.007"), Bytes(256, ' '));
    putFile(data("QUEFRI.007"), Bytes{'X'});
    const CommandRun removed = store({"remove", "7"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out,
              "store 07 (Harbour View) removed from the store directory (slot 9)\n"
              "its files are kept: QUEFRI.007 ZPDMISC.007\n"
              "its control record in ZPD050 (record 1) is kept\n"
              "`zpctl store add 7 NAME` brings it back\n");
    EXPECT_TRUE(fileExists(data("ZPDMISC.007")));
    // The control record of the removed store is still there, byte for byte. Adding the store
    // again depends on that.
    EXPECT_EQ(fileBytes(data("ZPD050")), records);
    EXPECT_EQ(store({"list"}).out, "12  Quayside\n03  Airport\n");

    // Slot 9 is the first free one, so a different store takes the place store 07 had, and 07 must
    // go to slot 12 when it returns.
    ASSERT_EQ(store({"add", "44", "Market Square"}).status, 0);
    EXPECT_EQ(store({"list"}).out, "44  Market Square\n12  Quayside\n03  Airport\n");
    const CommandRun again = store({"add", "7", "Harbour Inn"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("added to the store directory (slot 12)"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("ZPD050 holds a control record for store 007 already (record 1): kept"), std::string::npos)
        << again.out;
    const Bytes now = fileBytes(data("ZPD050"));
    // Four records for five additions: the returning store was matched by its number to record 1,
    // although its slot has changed.
    ASSERT_EQ(now.size(), 4u * scr::recordLength);
    // Keeping the record does not mean keeping the name: it takes the one given now.
    EXPECT_EQ(ConstRecordView(std::span(now).first(scr::recordLength)).text(scr::storeName), fitText("Harbour Inn", 30));
}

// Each refusal says why, and nothing is written (no file made either).
TEST_F(StoreTest, RefusalsWriteNothing) {
    // Taken before the first store is added, so renaming and removing are also tried with no store
    // there at all.
    const std::map<std::string, Bytes> empty = dataFiles();
    for (const Args& args : {Args{"rename", "1", "X"}, Args{"remove", "1"}}) {
        EXPECT_EQ(store(args).status, 1);
        EXPECT_EQ(dataFiles(), empty);
    }
    ASSERT_EQ(store({"add", "1", "FIRST STORE"}).status, 0);
    const std::map<std::string, Bytes> before = dataFiles();
    // Status 1 is a request that was understood and refused, 2 a call of the wrong form. A number
    // may have leading zeros up to three digits, so 0001 is refused although 012 was accepted
    // above.
    const struct {
        Args args;
        int status;
        std::string says;
    } cases[] = {
        {{"add", "0", "X"}, 1, "\"0\" is no store number (1-98)"},
        {{"add", "99", "X"}, 1, "\"99\" is no store number (1-98)"},
        {{"add", "1a", "X"}, 1, "\"1a\" is no store number"},
        {{"add", "0001", "X"}, 1, "\"0001\" is no store number"},
        {{"add", "01", "X"}, 1, "the store directory holds store 01 already (FIRST STORE)"},
        {{"add", "2", "123456789012345678901"}, 1, "the name has 21 characters; the store directory holds 20"},
        {{"add", "2", "Snow \u2603"}, 1, "a character the suite cannot show: \u2603"},
        {{"add", "2", "Tab\tStop"}, 1, "a character the suite cannot show"},
        {{"add", "2", "\xff"}, 1, "the name is not UTF-8 text"},
        {{"add", "2", "   "}, 1, "a store needs a name"},
        {{"rename", "2", "X"}, 1, "the store directory holds no store 02"},
        {{"remove", "2"}, 1, "the store directory holds no store 02"},
        {{"add", "2"}, 2, "usage"},
        {{"move", "2"}, 2, "no action \"move\""},
        {{"list", "2"}, 2, "usage"},
        {{"add", "--force", "2", "X"}, 2, "unknown option --force"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CommandRun run = store(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Only the refusals must say that nothing was written; for a wrong call just the files are
        // checked.
        if (c.status == 1) {
            EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
        }
        EXPECT_EQ(dataFiles(), before);
    }
}

// A file another program is saving: the change waits for it, then gives up
// and writes nothing.
TEST_F(StoreTest, AFileBeingSavedIsLeftAlone) {
    ASSERT_EQ(store({"add", "1", "FIRST STORE"}).status, 0);
    const std::map<std::string, Bytes> before = dataFiles();
    // Each file is locked in turn. With only ZPD050 held, an unchanged ZPD010 shows that the
    // command does not write one file before it finds the other busy.
    for (const char* name : {"ZPD010", "ZPD050"}) {
        SCOPED_TRACE(name);
        RecordFile held(data(name), 1);
        // A wait of zero takes the lock at once or not at all. It is held to the end of the round,
        // while the command tries to save.
        const std::optional<RecordFile::Lock> lock = held.lock(0, std::chrono::milliseconds(0));
        ASSERT_TRUE(lock);
        // The command runs in a process of its own so that it meets the lock as another program
        // would. The child hands back 0 if the refusal was the right one, and the parent checks
        // that.
        const int status = testing::inChildProcess([&] {
            const CommandRun run = store({"add", "2", "SECOND"});
            return run.status == 1 && run.err.find("is being saved by another program; try again; nothing written") !=
                                          std::string::npos
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dataFiles(), before);
    }
}

// Killed at any step of the disk, an added store is in both files or in
// neither once the next program has opened a file there.
TEST_F(StoreTest, AKillAtEveryDiskStepLeavesBothFilesOldOrBothNew) {
    ASSERT_EQ(store({"add", "1", "FIRST STORE"}).status, 0);
    const std::map<std::string, Bytes> before = dataFiles();
    // The first addition is in the journal already, so its lines are counted here and the check
    // below can tell them from what a round adds.
    const std::size_t journalBefore = testing::journalLinesIn(data("")).size();
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at disk step " + std::to_string(step));
        // Puts back every file of the copy, the journal included, so each round starts from one
        // store.
        for (const auto& [name, bytes] : before) putFile(data(name), bytes);
        const int result = testing::crashAtStep(step, [&] { store({"add", "2", "SECOND"}); });
        ASSERT_TRUE(result == testing::kCrashed || result == 0) << result;
        { RecordFile next(data("ZPD010"), 33, OpenMode::readOnly); }
        // Read after the directory file was opened again. That one opening must settle both files,
        // even if the kill came between them.
        const std::vector<storeFiles::StoreListing> stores = directory();
        const Bytes records = fileBytes(data("ZPD050"));
        EXPECT_TRUE(testing::journalAgrees(data(""), stores.size() == 2, journalBefore));
        if (stores.size() == 1) {
            std::map<std::string, Bytes> now = dataFiles();
            // The journal is left out of this comparison on both sides, as journalAgrees has
            // already judged it.
            now.erase("ZPDAUDIT");
            std::map<std::string, Bytes> was = before;
            was.erase("ZPDAUDIT");
            EXPECT_EQ(now, was);
        } else {
            EXPECT_EQ(stores.size(), 2u);
            // The directory has the new store, so its control record must be there too; one
            // without the other is the state this test rules out.
            EXPECT_EQ(records.size(), 2u * scr::recordLength);
        }
        // Temporary files have .zp- in their names, and none may outlive the opening above.
        for (const auto& [name, bytes] : dataFiles()) EXPECT_EQ(name.find(".zp-"), std::string::npos) << name;
        if (result == 0) {
            EXPECT_EQ(stores.size(), 2u);
            break;
        }
    }
}

}  // namespace
}  // namespace zp::tools
