#include "store_files/store_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <system_error>

#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"

namespace zp::storeFiles {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace scr = storeControlRecord;

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string keyOf(const Bytes& record) { return ConstRecordView(record).text(scr::storeKey); }
std::string nameOf(const Bytes& record) { return trimRight(ConstRecordView(record).text(scr::storeName)); }

// A store control record with the given key and name whose last byte is a
// mark, so that a rewrite that drops byte 256 shows.
Bytes storeRecord(std::string_view key, std::string_view name, std::uint8_t mark = 0xA5) {
    Bytes record = newStoreControlRecord(key, name);
    record[255] = mark;
    return record;
}

class StoreFilesTest : public testing::ProgramTest {
protected:
    std::filesystem::path zpd050() const { return directory.path() / "ZPD050"; }
    std::filesystem::path zpd010() const { return directory.path() / "ZPD010"; }

    std::vector<std::string> keysInFile() const {
        std::vector<std::string> keys;
        const Bytes all = fileBytes(zpd050());
        for (std::size_t at = 0; at + 256 <= all.size(); at += 256) {
            keys.push_back(keyOf(Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at) + 256)));
        }
        return keys;
    }
};

// ---- find or create

struct KeyMatchCase {
    std::string stored;
    std::string wanted;
    bool found;
};

TEST_F(StoreFilesTest, FindComparesStoreKeysByNumericValue) {
    const KeyMatchCase cases[] = {
        {"001", "001", true},
        {" 1", "001", true},   // a blank-padded number
        {"0 1", "001", true},  // a blank in place of the number's leading zero
        {"001", "0 1", true},
        {"01", "001", true},
        {"002", "001", false},
        {"000", "000", false},  // a record with key 0 is no store and is found by nothing
        {"   ", "000", false},
    };
    for (const KeyMatchCase& c : cases) {
        SCOPED_TRACE("stored '" + c.stored + "' wanted '" + c.wanted + "'");
        std::filesystem::remove(zpd050());
        putFile(zpd050(), concat({storeRecord("005", "OTHER"), storeRecord(c.stored, "STORED")}));
        StoreControlFile file(zpd050());
        const FoundRecord found = file.findOrCreate(c.wanted, "DIRECTORY NAME");
        EXPECT_EQ(found.created, !c.found);
        EXPECT_EQ(found.recordNumber, c.found ? 2 : 3);
        EXPECT_EQ(nameOf(found.record), "DIRECTORY NAME");
        EXPECT_EQ(fileLength(zpd050()), c.found ? 512u : 768u);
    }
}

TEST_F(StoreFilesTest, NewRecordHoldsTheDefaultsAndIsWrittenAtOnce) {
    StoreControlFile file(zpd050());
    const FoundRecord found = file.findOrCreate("007", "Harbor Cafe");
    ASSERT_TRUE(found.created);
    ASSERT_EQ(found.recordNumber, 1);
    ASSERT_EQ(found.record.size(), 256u);
    EXPECT_EQ(fileBytes(zpd050()), found.record);

    const Bytes& r = found.record;
    auto text = [&](int first, int width) { return std::string(r.begin() + first - 1, r.begin() + first - 1 + width); };
    EXPECT_EQ(text(1, 3), "007");
    EXPECT_EQ(text(4, 1), " ");
    EXPECT_EQ(text(5, 9), "000000000");
    EXPECT_EQ(Bytes(r.begin() + 13, r.begin() + 21), Bytes(8, 0));  // two MBF zeros
    EXPECT_EQ(text(25, 6), "010180");
    EXPECT_EQ(text(31, 8), std::string(8, ' '));
    EXPECT_EQ(text(39, 30), fitText("Harbor Cafe", 30));
    EXPECT_EQ(text(69, 70), std::string(70, ' '));  // address, city and the field behind
    EXPECT_EQ(text(139, 2), "00");
    EXPECT_EQ(Bytes(r.begin() + 143, r.begin() + 167), Bytes(24, 0));  // twelve zero item numbers
    EXPECT_EQ(text(175, 56), std::string(56, ' '));
}

TEST_F(StoreFilesTest, PartialLastRecordIsOverwrittenByANewStore) {
    const Bytes first = storeRecord("002", "SECOND");
    putFile(zpd050(), concat({first, Bytes(100, 'x')}));
    StoreControlFile file(zpd050());
    const FoundRecord found = file.findOrCreate("004", "FOURTH");
    EXPECT_TRUE(found.created);
    EXPECT_EQ(found.recordNumber, 2);
    EXPECT_EQ(fileBytes(zpd050()), concat({first, newStoreControlRecord("004", "FOURTH")}));
}

TEST_F(StoreFilesTest, PartialLastRecordIsFoundWhenItsKeyMatches) {
    const Bytes whole = storeRecord("004", "FOURTH");
    const Bytes partial(whole.begin(), whole.begin() + 80);
    putFile(zpd050(), concat({storeRecord("002", "SECOND"), partial}));
    StoreControlFile file(zpd050());
    const FoundRecord found = file.findOrCreate("004", "FOURTH");
    EXPECT_FALSE(found.created);
    EXPECT_EQ(found.recordNumber, 2);
    EXPECT_EQ(fileLength(zpd050()), 256u + 80u);
}

TEST_F(StoreFilesTest, DirectoryNameReplacesTheStoredNameOnlyInTheBuffer) {
    const Bytes stored = storeRecord("003", "OLD NAME");
    putFile(zpd050(), stored);
    StoreControlFile file(zpd050());
    const FoundRecord found = file.findOrCreate("003", "NEW NAME");
    EXPECT_EQ(nameOf(found.record), "NEW NAME");
    EXPECT_EQ(fileBytes(zpd050()), stored);

    file.saveAndCompact(ctx, {found.asRead, found.record}, {}, false);
    EXPECT_EQ(nameOf(fileBytes(zpd050())), "NEW NAME");
}

// ---- save and compact

TEST_F(StoreFilesTest, CompactionDropsRecordsWithoutAStoreKeyAndSortsTheRest) {
    putFile(zpd050(), concat({storeRecord("003", "C"), storeRecord("   ", "BLANK"), storeRecord("001", "A"),
                              storeRecord("000", "ZERO"), storeRecord("-01", "NEGATIVE"), storeRecord("0 2", "B"),
                              storeRecord("ABC", "TEXT")}));
    StoreControlFile file(zpd050());
    FoundRecord edited = file.findOrCreate("003", "C");
    RecordView(edited.record).setText(scr::streetAddress, "1 Main Street");
    file.saveAndCompact(ctx, {edited.asRead, edited.record}, {}, false);

    // "0 2" sorts before "001": the order is that of the bytes.
    EXPECT_EQ(keysInFile(), (std::vector<std::string>{"0 2", "001", "003"}));
    const Bytes all = fileBytes(zpd050());
    const Bytes third(all.begin() + 512, all.end());
    EXPECT_EQ(trimRight(ConstRecordView(third).text(scr::streetAddress)), "1 Main Street");

    // The object reads the new file afterwards.
    EXPECT_EQ(file.recordCount(), 3);
    EXPECT_EQ(file.findOrCreate("001", "A").recordNumber, 2);
}

TEST_F(StoreFilesTest, CompactionKeepsWholeRecordsAndSortsOnTheirFirst255Bytes) {
    const Bytes laterName = storeRecord("002", "ZULU", 0x01);
    const Bytes twinA = storeRecord("002", "ALPHA", 0x7F);
    const Bytes twinB = storeRecord("002", "ALPHA", 0x80);  // differs from twinA in byte 256 only
    const Bytes duplicate = twinA;
    putFile(zpd050(), concat({laterName, twinB, twinA, duplicate}));
    StoreControlFile file(zpd050());
    file.saveAndCompact(ctx, {laterName, laterName}, {}, false);
    // Byte 256 is kept but takes no part in the order: the twins stay in file order.
    EXPECT_EQ(fileBytes(zpd050()), concat({twinB, twinA, duplicate, laterName}));
}

TEST_F(StoreFilesTest, CompactionKeepsEveryValidRecordBeyondAHundred) {
    std::vector<Bytes> records;
    for (int store = 150; store >= 1; --store) records.push_back(storeRecord(zeroPad(store, 3), "STORE"));
    Bytes all;
    for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
    putFile(zpd050(), all);

    StoreControlFile file(zpd050());
    file.saveAndCompact(ctx, {records[0], records[0]}, {}, false);
    const std::vector<std::string> keys = keysInFile();
    ASSERT_EQ(keys.size(), 150u);
    for (int store = 1; store <= 150; ++store) EXPECT_EQ(keys[store - 1], zeroPad(store, 3));
}

TEST_F(StoreFilesTest, SortModeDWritesTheRecordAndKeepsTheFileAsItIs) {
    const Bytes blank = storeRecord("   ", "BLANK");
    const Bytes third = storeRecord("003", "C");
    putFile(zpd050(), concat({third, blank, storeRecord("001", "A")}));
    StoreControlFile file(zpd050());
    FoundRecord edited = file.findOrCreate("001", "A");
    RecordView(edited.record).setText(scr::ringOutHour, "03");
    block.setText(slot::storeSortMode, "D");
    file.saveAndCompact(ctx, {edited.asRead, edited.record});
    EXPECT_EQ(fileBytes(zpd050()), concat({third, blank, edited.record}));

    // Any other mode sorts.
    block.setText(slot::storeSortMode, "");
    file.saveAndCompact(ctx, {edited.asRead, edited.record});
    EXPECT_EQ(fileBytes(zpd050()), concat({edited.record, third}));
}

TEST_F(StoreFilesTest, CompactionOfAFileOfOnlyInvalidRecordsLeavesItEmpty) {
    putFile(zpd050(), concat({storeRecord("000", "ZERO"), storeRecord("   ", "BLANK")}));
    StoreControlFile file(zpd050());
    file.saveAndCompact(ctx, {storeRecord("000", "ZERO"), storeRecord("000", "ZERO")}, {}, false);
    EXPECT_EQ(fileLength(zpd050()), 0u);
    EXPECT_TRUE(file.findOrCreate("001", "A").created);
}

TEST_F(StoreFilesTest, SuccessfulCompactionLeavesNoOtherFileBehind) {
    putFile(zpd050(), concat({storeRecord("002", "B"), storeRecord("001", "A")}));
    StoreControlFile file(zpd050());
    file.saveAndCompact(ctx, {storeRecord("002", "B"), storeRecord("002", "B")}, {}, false);
    EXPECT_EQ(testing::namesBesideTheJournal(directory.path()), std::vector<std::string>{"ZPD050"});
    EXPECT_TRUE(testing::journalAgrees(directory.path(), true));
}

// A save that fails part way leaves the old file whole (the record's change
// is not in it either: the save is one change) and the object still working
// on it.
struct FailureCase {
    const char* name;
    FileReplacer replacer;
    int errorNumber;
};

TEST_F(StoreFilesTest, FailedCompactionLeavesTheOldFileWhole) {
    const auto besideTheFile = [](const std::filesystem::path& target) {
        return target.parent_path() / ("." + target.filename().string() + ".new-test");
    };
    const FailureCase cases[] = {
        {"the disk fills while the new file is written",
         [&](std::span<const FileImage> files) {
             putFile(besideTheFile(files[0].path), Bytes(files[0].bytes.begin(), files[0].bytes.begin() + 300));
             throw std::system_error(ENOSPC, std::generic_category(), "write");
         },
         errnum::diskFull},
        {"the new file is written but the rename fails",
         [&](std::span<const FileImage> files) {
             putFile(besideTheFile(files[0].path), Bytes(files[0].bytes.begin(), files[0].bytes.end()));
             throw std::filesystem::filesystem_error("rename", std::make_error_code(std::errc::permission_denied));
         },
         errnum::permissionDenied},
        {"the platform reports its own error",
         [&](std::span<const FileImage>) {
             throw RuntimeError(errnum::deviceIO, "device");
         },
         errnum::deviceIO},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(zpd050());
        const Bytes blank = storeRecord("   ", "BLANK");
        const Bytes second = storeRecord("002", "B");
        const Bytes old = concat({second, blank, storeRecord("001", "A")});
        putFile(zpd050(), old);

        StoreControlFile file(zpd050());
        FoundRecord edited = file.findOrCreate("001", "A");
        RecordView(edited.record).setText(scr::cityStateZip, "Springfield");
        file.replaceFilesWith(c.replacer);
        try {
            file.saveAndCompact(ctx, {edited.asRead, edited.record}, {}, false);
            ADD_FAILURE() << "the compaction did not report the failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, c.errorNumber);
        }
        EXPECT_EQ(fileBytes(zpd050()), old);
        EXPECT_EQ(file.findOrCreate("002", "B").recordNumber, 1);

        // Once the disk is well again the next save compacts.
        file.replaceFilesWith([](std::span<const FileImage> files) { writeFilesAtomically(files); });
        file.saveAndCompact(ctx, {edited.asRead, edited.record}, {}, false);
        EXPECT_EQ(keysInFile(), (std::vector<std::string>{"001", "002"}));
        EXPECT_EQ(fileBytes(zpd050()), concat({edited.record, second}));
    }
}

// The real replacement of the file, with the disk filling while the new file
// is written (a file size limit stands in for the full disk): the old file
// stays whole, nothing is left beside it, and the failure is reported.
TEST_F(StoreFilesTest, DiskFillingDuringTheRealRewriteLeavesTheOldFileWhole) {
    const Bytes blank = storeRecord("   ", "BLANK");
    const std::vector<Bytes> valid = {storeRecord("004", "D"), storeRecord("003", "C"), storeRecord("002", "B"),
                                      storeRecord("001", "A")};
    putFile(zpd050(), concat({valid[0], blank, valid[1], valid[2], valid[3]}));
    StoreControlFile file(zpd050());
    Bytes edited = valid[0];
    RecordView(edited).setText(scr::streetAddress, "9 Dock Road");

    // Room for a record, not for the 1024 bytes of the compacted file.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 600;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<RuntimeError> failure;
    try {
        file.saveAndCompact(ctx, {valid[0], edited}, {}, false);
    } catch (const RuntimeError& e) {
        failure = e;
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(failure.has_value()) << "the compaction did not report the full disk";
    EXPECT_NE(std::string(failure->what()).find("ZPD050"), std::string::npos) << failure->what();
    EXPECT_EQ(fileBytes(zpd050()), concat({valid[0], blank, valid[1], valid[2], valid[3]}));
    // The full disk keeps the journal from saying at once that the change did
    // not land: its mark stays for the start after this process.
    EXPECT_EQ(testing::namesBesideTheJournal(directory.path()), std::vector<std::string>{"ZPD050"});

    file.saveAndCompact(ctx, {valid[0], edited}, {}, false);
    EXPECT_EQ(fileBytes(zpd050()), concat({valid[3], valid[2], valid[1], edited}));
}

// Records of random keys (valid, zero, blank, spelled with a blank) and
// few distinct bytes, so that many share their first bytes and ties reach
// the last compared byte: the compaction is the stable sort of the valid ones.
TEST(Compaction, IsTheStableSortOfTheValidRecordsOnTheirFirst255Bytes) {
    std::mt19937 random(50);
    const char* const keys[] = {"001", "002", "0 3", "003", "000", "   ", "098", "ABC"};
    for (const std::size_t count : {0u, 1u, 2u, 3000u}) {
        SCOPED_TRACE(count);
        Bytes contents;
        std::vector<Bytes> valid;
        for (std::size_t i = 0; i < count; ++i) {
            Bytes record(256);
            const std::string key = keys[random() % std::size(keys)];
            std::copy(key.begin(), key.end(), record.begin());
            for (std::size_t b = 3; b < 256; ++b) record[b] = static_cast<std::uint8_t>(b < 250 ? 'A' : 'A' + random() % 3);
            record[255] = static_cast<std::uint8_t>(random());
            contents.insert(contents.end(), record.begin(), record.end());
            if (numericValue(key == "0 3" ? "03" : key) > 0) valid.push_back(record);
        }
        std::stable_sort(valid.begin(), valid.end(), [](const Bytes& a, const Bytes& b) {
            return std::lexicographical_compare(a.begin(), a.begin() + 255, b.begin(), b.begin() + 255);
        });
        EXPECT_EQ(compacted(contents), concat(std::vector<Bytes>(valid)));
    }
    // A cut last record counts, padded with zero bytes.
    Bytes cut = storeRecord("002", "B");
    cut.resize(100);
    EXPECT_EQ(compacted(concat({storeRecord("003", "C"), cut})), concat({[&] {
                  Bytes padded = cut;
                  padded.resize(256, 0);
                  return padded;
              }(), storeRecord("003", "C")}));
}

// What another station (or a load) did between this station's reading of
// store 001's record and its save: the fields the operator changed go into
// the record as the file then holds it, wherever it then lies.
TEST_F(StoreFilesTest, TheSaveMergesTheOperatorsChangesIntoTheRecordAsTheFileNowHoldsIt) {
    const Bytes a = storeRecord("001", "A");
    const Bytes b = storeRecord("002", "B");
    const auto with = [](Bytes record, const Field& field, std::string_view text) {
        RecordView(record).setText(field, text);
        return record;
    };
    struct Case {
        const char* what;
        Bytes meanwhile;  // the file at the save
        Bytes expected;   // the file after it
    };
    const Bytes ours = with(a, scr::cityStateZip, "Springfield");
    const Case cases[] = {
        {"nothing", concat({b, storeRecord("000", "ZERO"), a}), concat({ours, b})},
        {"another station saved the street",
         concat({b, storeRecord("000", "ZERO"), with(a, scr::streetAddress, "1 Elm Road")}),
         concat({with(ours, scr::streetAddress, "1 Elm Road"), b})},
        {"a load renamed the store", concat({b, storeRecord("000", "ZERO"), with(a, scr::storeName, "LOADED")}),
         concat({with(ours, scr::storeName, "LOADED"), b})},
        {"another station compacted: the record moved", concat({with(a, scr::ringOutHour, "04"), b}),
         concat({with(ours, scr::ringOutHour, "04"), b})},
        {"another station saved the same field", concat({b, storeRecord("000", "ZERO"), with(a, scr::cityStateZip, "Shelbyville")}),
         concat({ours, b})},
        {"the record is gone", concat({b}), concat({ours, b})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(zpd050(), concat({b, storeRecord("000", "ZERO"), a}));
        StoreControlFile file(zpd050());
        FoundRecord found = file.findOrCreate("001", "A");
        EXPECT_EQ(found.recordNumber, 3);
        RecordView(found.record).setText(scr::cityStateZip, "Springfield");
        putFile(zpd050(), c.meanwhile);
        const SavedStore saved = file.saveAndCompact(ctx, {found.asRead, found.record}, {}, false);
        EXPECT_EQ(fileBytes(zpd050()), c.expected);
        EXPECT_EQ(saved.recordNumber, 1);
        EXPECT_EQ(saved.record, Bytes(c.expected.begin(), c.expected.begin() + 256));
    }
}

// ---- store directory

struct AccessCase {
    std::string list;
    double store;
    bool allowed;
};

TEST(StoreAccessList, IsReadAsTwoCharacterNumbersUpToHalfItsLengthRoundedToEven) {
    const AccessCase cases[] = {
        {"0102", 1, true},     {"0102", 2, true},   {"0102", 3, false},  {"", 1, false},
        {"5", 5, false},       // half of 1 is 0.5, to the even neighbour 0: no pair
        {"015", 5, true},      // 1.5 goes to 2: "01", "5"
        {"01025", 5, false},   // 2.5 goes to 2: the last character is not read
        {"0102035", 5, true},  // 3.5 goes to 4
        {" 7 8", 8, true},     {"9899", 99, true},  // the list itself is not checked
        {"AB01", 1, true},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE("list '" + c.list + "' store " + std::to_string(c.store));
        EXPECT_EQ(storeAccessAllows(c.list, c.store), c.allowed);
    }
}

// ZPD010 as the suite writes it: record 1, the eight bytes behind it, then
// the directory slots from slot 9.
Bytes storeControlFileWith(const std::vector<std::pair<std::string, std::string>>& slots) {
    Bytes file(256 + 8, ' ');
    file[0] = '0';  // slot 1 begins with "05", which is no directory entry
    file[1] = '5';
    for (const auto& [number, name] : slots) {
        Bytes slot(33, ' ');
        RecordView view(slot);
        view.setText(storeDirectoryEntry::storeNumber, number);
        view.setText(storeDirectoryEntry::storeName, name);
        file.insert(file.end(), slot.begin(), slot.end());
    }
    return file;
}

TEST_F(StoreFilesTest, DirectoryListsTheValidAllowedStoresInSlotOrder) {
    Bytes file = storeControlFileWith({{"03", "Airport Diner"},
                                       {"99", "Head Office"},
                                       {"00", "Nothing"},
                                       {"  ", "Blank"},
                                       {"AB", "Text"},
                                       {"01", "Main Street Grill"},
                                       {"02", "Not Allowed"},
                                       {"98", "Last Store"},
                                       {" 5", "Padded"}});
    file.insert(file.end(), {'0', '6'});  // a partial slot is no slot
    putFile(zpd010(), file);
    block.setText(slot::storeAccessList, "0103989905");
    EXPECT_EQ(readStoreDirectory(ctx), (std::vector<StoreListing>{{"03", fitText("Airport Diner", 20)},
                                                                 {"01", fitText("Main Street Grill", 20)},
                                                                 {"98", fitText("Last Store", 20)},
                                                                 {" 5", fitText("Padded", 20)}}));
}

// One slot for each store number: slot 107 is the last that can name a
// store, so a huge file is not read to its end.
TEST_F(StoreFilesTest, TheDirectoryEndsAtItsLastPossibleSlot) {
    Bytes file(33 * 8, ' ');
    for (int slot = 9; slot <= 110; ++slot) {
        Bytes entry(33, ' ');
        const std::string number = slot == 107 ? "42" : slot == 108 ? "43" : "99";
        std::copy(number.begin(), number.end(), entry.begin());
        file.insert(file.end(), entry.begin(), entry.end());
    }
    putFile(zpd010(), file);
    const auto stores = readStoreDirectory(zpd010(), "4243");
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].number, "42");
}

TEST_F(StoreFilesTest, MissingStoreControlFileHoldsNoStoreAndIsNotCreated) {
    EXPECT_TRUE(readStoreDirectory(zpd010(), "01").empty());
    EXPECT_EQ(currentPeriodNumber(zpd010()), 0);
    EXPECT_FALSE(std::filesystem::exists(zpd010()));
}

// ---- SystemRecord and the current period

TEST_F(StoreFilesTest, CurrentPeriodIsTheNumericValueOfItsField) {
    const std::pair<std::string, double> cases[] = {{"08", 8}, {" 8", 8}, {"13", 13}, {"  ", 0}, {"X1", 0}};
    for (const auto& [field, period] : cases) {
        SCOPED_TRACE(field);
        Bytes record(256, ' ');
        RecordView(record).setText(systemRecord::currentPeriod, field);
        putFile(zpd010(), concat({record, storeControlFileWith({{"01", "A"}})}));
        EXPECT_EQ(currentPeriodNumber(ctx), period);
    }
    putFile(zpd010(), Bytes(100, ' '));  // shorter than the record
    EXPECT_EQ(currentPeriodNumber(ctx), 0);
}

TEST_F(StoreFilesTest, SystemRecordWriteLeavesTheDirectoryAlone) {
    const Bytes original = storeControlFileWith({{"01", "Main Street Grill"}});
    putFile(zpd010(), original);
    Bytes record = readSystemRecord(zpd010());
    RecordView(record).setText(systemRecord::dateFormat, "I");
    writeSystemRecord(zpd010(), record);
    Bytes expected = original;
    expected[121] = 'I';
    EXPECT_EQ(fileBytes(zpd010()), expected);
}

// ---- ZPDMISC.

TEST_F(StoreFilesTest, MiscRecordsKeepEachOtherAndTheTimeClockSaveOnlyItsChanges) {
    const auto misc = ctx.fileOf(daypartTable::file, "004");
    EXPECT_EQ(misc.filename(), "ZPDMISC.004");

    // A new file's records read as blanks; record 2 is never written behind
    // a gap: record 1 comes first, blank.
    const Bytes asRead = loadTimeClockSettings(misc);
    EXPECT_EQ(asRead, Bytes(256, ' '));
    Bytes clock = asRead;
    RecordView(clock).setText(timeClockSettings::pollingDevice, "TC01");
    clock[200] = 0x00;  // a byte no program here interprets
    clock = saveMiscChanges(ctx, misc, timeClockSettings::recordNumber, timeClockSettings::layout, asRead, clock);
    EXPECT_EQ(fileLength(misc), 512u);
    EXPECT_EQ(loadDaypartTable(misc), Bytes(256, ' '));

    // Another program's hourly transaction type (byte 7) stays when the
    // polling device alone is changed.
    Bytes file = fileBytes(misc);
    file[256 + 6] = '1';
    putFile(misc, file);
    Bytes changed = clock;
    RecordView(changed).setText(timeClockSettings::pollingDevice, "TC02");
    clock = saveMiscChanges(ctx, misc, timeClockSettings::recordNumber, timeClockSettings::layout, clock, changed);
    EXPECT_EQ(clock[6], '1');
    EXPECT_EQ(std::string(clock.begin(), clock.begin() + 4), "TC02");

    const Bytes daypartsAsRead = loadDaypartTable(misc);
    Bytes dayparts = daypartsAsRead;
    RecordView(dayparts).setText(daypartTable::label.nth(2, daypartTable::stride), "lunch");
    RecordView(dayparts).setText(daypartTable::startHour.nth(2, daypartTable::stride), "11");
    saveMiscChanges(ctx, misc, daypartTable::recordNumber, daypartTable::layout, daypartsAsRead, dayparts);

    const Bytes all = fileBytes(misc);
    EXPECT_EQ(std::string(all.begin() + 12, all.begin() + 24), "lunch     11");
    EXPECT_EQ(Bytes(all.begin() + 256, all.end()), clock);
    EXPECT_EQ(loadTimeClockSettings(misc), clock);
}

// ---- ZPD006

TEST_F(StoreFilesTest, PeriodCalendarNeedsAWholeRecordAndIsNeverCreated) {
    const auto zpd006 = ctx.fileOf(periodCalendar::file);
    EXPECT_FALSE(readPeriodCalendar(zpd006).has_value());
    EXPECT_FALSE(std::filesystem::exists(zpd006));
    putFile(zpd006, Bytes(127, '0'));
    EXPECT_FALSE(readPeriodCalendar(zpd006).has_value());
    putFile(zpd006, Bytes(128, '1'));
    EXPECT_EQ(readPeriodCalendar(zpd006), Bytes(128, '1'));
}

}  // namespace
}  // namespace zp::storeFiles
