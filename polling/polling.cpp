// ZP0055: the start, the file type screen, the polling parameter file and
// its first records, the data block screen of file type 4, the hand-overs
// to the editor and the terminal cross reference programs, and the
// financial array menu of file types 1 to 3.

#include "polling/polling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "library/errhand.h"
#include "library/form.h"
#include "library/inkey.h"
#include "library/journal.h"
#include "library/record_save.h"
#include "library/store_check.h"
#include "library/text.h"
#include "library/window.h"
#include "platform/files/rewrite.h"
#include "polling/cross_reference.h"
#include "polling/layouts.h"
#include "polling/lookup_arrays.h"
#include "polling/program_state.h"
#include "polling/small_tables.h"
#include "polling/table_kit.h"
#include "store_files/layouts.h"

namespace zp::polling {

std::string storeAndTypeLine(const ProgramState& state) {
    return "              STORE NUMBER : " + state.ctx.block.text(slot::storeTitle) + "   TYPE : " +
           decimalForm(state.fileType);
}

std::optional<std::string> lookUpStoreTitle(const std::filesystem::path& storeControlFile,
                                            const std::string& storeNumber) {
    namespace sc = storeControlRecord;
    std::error_code ignored;
    // The file is only read: a missing one is not made here.
    if (!std::filesystem::exists(storeControlFile, ignored)) return std::nullopt;
    const RecordFile file(storeControlFile, sc::recordLength, OpenMode::readOnly);
    const double count = file.recordCount();
    for (long r = 1; r <= count; ++r) {
        const Bytes record = file.read(r);
        const ConstRecordView view(record);
        if (view.text(sc::storeKey) == storeNumber) return "  " + storeNumber + "-" + trimRight(view.text(sc::storeName));
    }
    return std::nullopt;
}

namespace {

// The first records of a file type as they are written into a new file.
// Bytes the types leave alone start as zero bytes.
std::vector<Bytes> firstRecords(int fileType) {
    const Bytes zeros(recordLength, 0);
    const Bytes blanks(recordLength, ' ');
    switch (fileType) {
    case 1:
        // Lookup lines and polling table entries all 0.
        return {zeros, zeros, zeros, zeros};
    case 2: {
        Bytes lookup = zeros;
        for (int line = 1; line <= lookupRecord2::lines; ++line) {
            RecordView view(lookup);
            view.setNumber(lookupRecord2::fieldNumber.nth(line, slotStride), ' ');
            view.setText(lookupRecord2::type.nth(line, slotStride), "");
            view.setText(lookupRecord2::descriptor.nth(line, slotStride), "");
        }
        return {lookup, blanks};
    }
    case 3: {
        Bytes lookup = zeros;
        for (int line = 1; line <= lookupRecord3::lines; ++line)
            RecordView(lookup).setNumber(lookupRecord3::fieldNumber.nth(line, slotStride), ' ');
        return {lookup, blanks};
    }
    default:
        return {};
    }
}

}  // namespace

std::optional<Bytes> fileToStart(const RecordFile& file) {
    if (file.recordCount() > 1) return std::nullopt;
    // Record 1 read past the end is padded with zeros, which are no data.
    return file.read(1);
}

bool holdsData(const Bytes& contents) {
    // First records are made of zeros and blanks only, so a fresh (or
    // broken off) initialization holds no data either.
    return std::any_of(contents.begin(), contents.end(), [](std::uint8_t byte) { return byte != 0 && byte != ' '; });
}

FirstRecords writeFirstRecords(ProgramContext& ctx, RecordFile& file, int fileType, const Bytes& seen) {
    const std::vector<Bytes> records = firstRecords(fileType);
    if (records.empty()) return FirstRecords::notNeeded;
    Bytes contents;
    for (const Bytes& record : records) contents.insert(contents.end(), record.begin(), record.end());
    const std::filesystem::path path = file.path();
    {
        const RecordFile::Lock lock = lockForSaving(ctx, file, 0);
        // Another station may have written the file since it was looked at.
        if (file.recordCount() > 1) return FirstRecords::notNeeded;
        if (file.read(1) != seen) return FirstRecords::changedMeanwhile;
        journal::Entry entry(ctx);
        if (file.readAll() != contents) {
            entry.add(journal::actionOn(path.filename().string(), "initialised as file type " + std::to_string(fileType)));
            entry.expectFile(path, contents);
        }
        entry.write();
        writeFileAtomically(path, contents);
        entry.landed();
    }
    file = RecordFile(path, recordLength);
    return FirstRecords::written;
}

namespace {

constexpr std::string_view kFileTypePrompt = "     Enter file type number  : ";
constexpr std::string_view kMenuPrompt = "Enter selection  : ";
constexpr std::string_view kBlockPrompt = "Enter new number of blocks to poll or <F1> to exit : ";

// An item of the financial array menu and the file types it is shown for.
struct MenuItem {
    std::string_view text;
    std::array<bool, 3> shownFor;  // file types 1, 2, 3
};
constexpr std::array<MenuItem, 9> kMenuItems{{
    {"[U]pdate array", {true, true, true}},
    {"[D]efine P.O.S. polling tables", {true, true, false}},
    {"[I]nventory PLU cross reference tables", {false, true, false}},
    {"[H]ourly transaction type", {true, false, true}},
    {"[T]erminal Cross Reference", {true, false, false}},
    {"[A]djective setup", {false, false, true}},
    {"[B]uild hourly activity table.", {false, false, true}},
    {"[J]ob code table", {false, false, true}},
    {"[F1] Return to main menu", {true, true, true}},
}};

class PollingProgram {
public:
    explicit PollingProgram(ProgramContext& ctx) : state_(ctx), ctx_(ctx) {}

    HandOver run() {
        state_.savedStoreNumber = ctx_.block.text(slot::storeNumber);
        state_.savedStoreTitle = ctx_.block.text(slot::storeTitle);
        // Every file of the program belongs to one store.
        if (std::optional<HandOver> refused = refuseWithoutStore(ctx_)) return *refused;
        atLocation(ctx_, at::lookUpStoreTitle, [&] {
            if (std::optional<std::string> title =
                    lookUpStoreTitle(ctx_.fileOf(storeControlRecord::file), state_.savedStoreNumber))
                ctx_.block.setText(slot::storeTitle, *title);
        });
        return fileTypeScreen();
    }

private:
    HandOver leaveAndRestore() {
        state_.file.reset();
        ctx_.block.setText(slot::storeNumber, state_.savedStoreNumber);
        ctx_.block.setText(slot::storeTitle, state_.savedStoreTitle);
        return exitToMainMenu(ctx_);
    }

    HandOver leaveWithoutRestoring() {
        state_.file.reset();
        return exitToMainMenu(ctx_);
    }

    HandOver handOverTo(std::string_view program) {
        state_.file.reset();
        return HandOver{HandOver::Kind::handOver, ctx_.block.text(slot::programPath) + std::string(program)};
    }

    void title(std::string_view text) { clearWithTitle(ctx_, std::string(text) + ctx_.block.text(slot::storeNumber)); }

    HandOver fileTypeScreen() {
        for (;;) {
            title("Maintain Polling Parameters Table  ");
            ctx_.screen.printAt(5, 1, "             Enter the proper file type for setup tables for your");
            ctx_.screen.printAt(6, 1, "             type or point-of-sale system. A list of file type");
            ctx_.screen.printAt(7, 1, "             numbers may be found in the POS Supplement of the");
            ctx_.screen.printAt(8, 1, "             Operator's manual.");
            int fileType = 0;
            const std::vector<FormField> prompt{{.row = 15,
                                                 .column = 1,
                                                 .prompt = std::string(kFileTypePrompt),
                                                 .width = 1,
                                                 .store = [&fileType](const std::string& entry) -> StoreResult {
                                                     const std::optional<long> type = wholeNumber(entry);
                                                     if (!type || *type < 1 || *type > 9) return Refusal{};
                                                     fileType = static_cast<int>(*type);
                                                     return std::nullopt;
                                                 },
                                                 .storesEmptyEntry = true,
                                                 .back = kLeaveForm}};
            FormEnd end{FormEnd::How::back, 0};
            // Back in the one field is an empty entry, no file type.
            while ((end = editForm(ctx_, prompt)).how == FormEnd::How::back) errbeep(ctx_, "");
            if (end.how == FormEnd::How::exitKey) return leaveAndRestore();
            state_.fileType = fileType;
            state_.file.reset();
            atLocation(ctx_, at::openParameterFile,
                       [&] { state_.file.emplace(ctx_.fileOf(parameterFile), recordLength); });
            if (fileType <= 3) {
                if (!startFile(fileType)) continue;
                return financialArrayMenu();
            }
            if (fileType == 4) return dataBlockScreen();
            if (fileType == 5) {
                ctx_.block.setText(slot::editFileName, "zpdcomf.");
                return handOverTo("zp0ed");
            }
        }
    }

    // The first records of the file type go into a file of one record or
    // less; one that holds data is started again only when the operator
    // says so. False when they say no: nothing is written.
    bool startFile(int fileType) {
        for (;;) {
            const std::optional<Bytes> seen =
                atLocation(ctx_, at::initializeParameterFile, [&] { return fileToStart(*state_.file); });
            if (!seen) return true;
            if (holdsData(*seen) && !startAnewAfterAll(fileType)) return false;
            const FirstRecords done = atLocation(ctx_, at::initializeParameterFile,
                                                 [&] { return writeFirstRecords(ctx_, *state_.file, fileType, *seen); });
            if (done != FirstRecords::changedMeanwhile) return true;
        }
    }

    // The question in a window below the file type prompt: Y is yes; N,
    // Esc and the exit key are no; other keys are no answer.
    bool startAnewAfterAll(int fileType) {
        constexpr int kTop = 17, kLeft = 17, kBottom = 20, kRight = 63, kTextColumn = 20;
        const std::string question = "Start it anew as file type " + std::to_string(fileType) + "? (Y/N)";
        windowOpen(ctx_, kTop, kLeft, kBottom, kRight);
        ctx_.normalColors();
        ctx_.screen.printAt(kTop + 1, kTextColumn,
                            "The polling file of store " + state_.savedStoreNumber + " holds data.");
        ctx_.screen.printAt(kTop + 2, kTextColumn, question);
        ctx_.screen.locate(kTop + 2, kTextColumn + static_cast<int>(question.size()) + 1);
        ctx_.screen.showCursor(true);
        bool yes = false;
        for (;;) {
            const Key key = ctx_.keyboard.waitKey();
            if (key == "Y" || key == "y") {
                yes = true;
                break;
            }
            if (key == "N" || key == "n" || key == keys::Esc || key == ctx_.exitKey()) break;
        }
        ctx_.screen.showCursor(false);
        windowClose(ctx_);
        return yes;
    }

    HandOver dataBlockScreen() {
        namespace db = dataBlockRecord;
        title("Select Number of Data Blocks - Menlotek E Version ");
        ctx_.screen.printAt(3, 1, storeAndTypeLine(state_));
        Bytes asRead = atLocation(ctx_, at::readDataBlocks, [&] { return readRecordOrNew(*state_.file, db::layout, 1); });
        Bytes record = asRead;
        // A count above 256 shows as 0; the file keeps it until a new count is typed.
        if (numericValue(ConstRecordView(record).text(db::dataBlockCount)) > 256)
            RecordView(record).setText(db::dataBlockCount, "0000");
        for (;;) {
            ctx_.screen.printAt(9, 30, "Number of blocks to poll : " +
                                           shownNumber("####", numericValue(ConstRecordView(record).text(db::dataBlockCount)), 4));
            std::optional<long> count;
            const std::vector<FormField> prompt{{.row = 12,
                                                 .column = 6,
                                                 .prompt = std::string(kBlockPrompt),
                                                 .width = 4,
                                                 .store = [&count](const std::string& entry) -> StoreResult {
                                                     count = wholeNumber(entry);
                                                     return std::nullopt;
                                                 },
                                                 .back = kLeaveForm}};
            const FormEnd end = editForm(ctx_, prompt);
            if (end.how == FormEnd::How::exitKey) return leaveWithoutRestoring();
            // Whole numbers 1-9999 only; anything else changes nothing.
            if (end.how != FormEnd::How::pastLastField || !count || *count < 1 || *count > 9999) continue;
            RecordView(record).setText(db::dataBlockCount, zeroPad(static_cast<double>(*count), 4));
            atLocation(ctx_, at::writeDataBlocks, [&] {
                asRead = saveChanges(ctx_, *state_.file, 1, db::layout, asRead, record);
            });
            record = asRead;
        }
    }

    void drawMenu() {
        title("Maintain Financial Array ");
        ctx_.screen.printAt(3, 1, storeAndTypeLine(state_));
        int row = 5;
        for (const MenuItem& item : kMenuItems)
            if (item.shownFor[static_cast<std::size_t>(state_.fileType - 1)]) ctx_.screen.printAt(row++, 20, std::string(item.text));
    }

    HandOver financialArrayMenu() {
        const int type = state_.fileType;
        for (;;) {
            drawMenu();
            for (bool chosen = false; !chosen;) {
                const FieldResult result =
                    inkey(ctx_, {.prompt = std::string(kMenuPrompt), .fieldLength = 1, .fieldPosition = fieldPositionOf(13, 1)});
                const std::string& key = result.entry;
                chosen = true;
                if (result.backFlag) {
                    // An empty entry: no item.
                    errbeep(ctx_, "");
                    chosen = false;
                } else if (key == "U" && type == 1) {
                    lookupArray1(state_);
                } else if (key == "U") {
                    lookupArray23(state_);
                } else if (key == "H" && (type == 1 || type == 3)) {
                    hourlyTransactionType(state_);
                } else if (key == "A" && type == 3) {
                    adjectiveSetup(state_);
                } else if (key == "B" && type == 3) {
                    hourlyActivityTable(state_);
                } else if (key == "J") {
                    // Shown for file type 3, taken for every type.
                    jobCodeTable(state_);
                } else if (key == "I") {
                    crossReference(state_);
                } else if (key == "T" && type == 1) {
                    ctx_.block.setText(slot::returnProgram, "ZP0000");
                    ctx_.block.setNumber(slot::functionCode, 1);
                    return handOverTo("zp0sfcn");
                } else if (key == "D" && type == 1) {
                    pollingTables(state_);
                } else if (key == "D" && type == 2) {
                    pollingCommands(state_);
                } else if (result.isExit(ctx_)) {
                    return leaveAndRestore();
                } else {
                    errbeep(ctx_, key);
                    chosen = false;
                }
            }
        }
    }

    ProgramState state_;
    ProgramContext& ctx_;
};

}  // namespace

HandOver run(ProgramContext& ctx) { return PollingProgram(ctx).run(); }

}  // namespace zp::polling
