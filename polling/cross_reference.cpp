// Key I of the financial array menu: the inventory to PLU cross reference.
// Three tables (on-hand, receive, misc) tie 40 PLU numbers each to an
// inventory item and a multiplier; a fourth screen keeps the department
// numbers for posting them. Every return to the cross reference menu opens
// the store's files afresh, and every way out of a screen closes them.
//
// The inventory number is the record number other programs read the item
// at, so only a number that names a record of the inventory item file is
// ever written; an entry keeps its last such number until another one is
// typed. The exit key leaves every cell as it was.

#include "polling/cross_reference.h"

#include <array>
#include <span>
#include <string_view>

#include "library/errhand.h"
#include "library/form.h"
#include "library/inkey.h"
#include "library/journal.h"
#include "library/record_save.h"
#include "library/text.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"
#include "polling/layouts.h"
#include "polling/table_kit.h"
#include "store_files/layouts.h"

namespace zp::polling {

namespace ct = crossReferenceTable;
namespace dn = departmentNumbers;
namespace items = inventoryItemRecord;

long firstTableWrittenAnew(double recordCount) { return nearest(recordCount + 1); }

std::optional<long> inventoryRecordOf(double number, double itemCount) {
    if (number == 0) return 0;
    // Also keeps what is not a number, and numbers far past the end, away
    // from the rounding.
    if (!(number > 0) || number > itemCount + 1) return std::nullopt;
    const long record = nearest(number);
    if (record < 1 || record > itemCount) return std::nullopt;
    return record;
}

namespace {

constexpr std::string_view kTableKeys = "ORMC";
constexpr std::array<std::string_view, 3> kTableNames{"On-hand ", "Receive ", "Misc. "};

// The two files of the cross reference, open while one of its screens is.
struct CrossReferenceFiles {
    RecordFile crossReference;
    std::optional<RecordFile> inventory;  // none when the store has no inventory item file
};

CrossReferenceFiles openFiles(ProgramContext& ctx) {
    return atLocation(ctx, at::openCrossReference, [&] {
        CrossReferenceFiles files{RecordFile(ctx.fileOf(ct::file), ct::recordLength), std::nullopt};
        // Other programs keep the inventory items: their file is only read,
        // and a missing one is no items.
        const std::filesystem::path inventory = ctx.fileOf(items::file);
        if (fileExists(inventory)) files.inventory.emplace(inventory, items::recordLength, OpenMode::readOnly);
        return files;
    });
}

// Records 1-3 as zero tables where the file does not hold them yet. The
// count is taken again under the file's lock, so that two stations opening
// a new file write it once.
void makeTables(ProgramContext& ctx, RecordFile& file) {
    if (firstTableWrittenAnew(file.recordCount()) > ct::tables) return;
    atLocation(ctx, at::makeCrossReferenceTables, [&] {
        const std::filesystem::path path = file.path();
        {
            const RecordFile::Lock lock = lockForSaving(ctx, file, 0);
            const long first = firstTableWrittenAnew(file.recordCount());
            if (first > ct::tables) return;
            Bytes contents;
            for (long r = 1; r <= ct::tables; ++r) {
                const Bytes record = r < first ? file.read(r) : ct::layout.newRecord();
                contents.insert(contents.end(), record.begin(), record.end());
            }
            journal::Entry entry(ctx);
            entry.add(journal::actionOn(path.filename().string(), "cross reference tables made",
                                      {"\"records\":\"" + std::to_string(first) + "-" + std::to_string(ct::tables) + "\""}));
            entry.expectFile(path, contents);
            entry.write();
            writeFileAtomically(path, contents);
            entry.landed();
        }
        file = RecordFile(path, ct::recordLength);
    });
}

// What an inventory number shows: the item's description, or why it names
// none.
struct ItemLookup {
    std::string description;
    bool valid;
};

ItemLookup lookUpItem(ProgramContext& ctx, const std::optional<RecordFile>& inventory, double number) {
    const std::optional<long> record = inventoryRecordOf(number, inventory ? inventory->recordCount() : 0);
    if (!record) return {kInvalidItem, false};
    if (*record == 0) return {kUnusedItem, true};
    return atLocation(ctx, at::readInventoryItem, [&] {
        return ItemLookup{ConstRecordView(inventory->read(*record)).text(items::description), true};
    });
}

// Where entry e (1-40) lies: entries 1-20 from column 1 of rows 4-23,
// entries 21-40 from column 42.
struct EntryPlace {
    int row;
    int column;
};
EntryPlace placeOf(int entry) { return entry <= 20 ? EntryPlace{3 + entry, 1} : EntryPlace{entry - 17, 42}; }


// One table (records 1-3) on its screen.
class TableScreen {
public:
    TableScreen(ProgramContext& ctx, CrossReferenceFiles& files, int table)
        : ctx_(ctx), files_(files), table_(table) {}

    void run() {
        asRead_ = atLocation(ctx_, at::readCrossReference,
                             [&] { return readRecordOrNew(files_.crossReference, ct::layout, table_); });
        record_ = asRead_;
        for (int e = 1; e <= ct::entries; ++e)
            descriptions_[index(e)] = lookUpItem(ctx_, files_.inventory, inventoryNumber(e)).description;
        draw();
        editEntries();
        atLocation(ctx_, at::writeCrossReference, [&] {
            saveChanges(ctx_, files_.crossReference, table_, ct::layout, asRead_, record_);
        });
    }

private:
    enum class Cell { plu, inventory, multiplier };

    // An inventory number typed and not yet looked up, shown in its cell:
    // one that names no item stays there while the cell is edited again,
    // and never reaches the record.
    struct Typed {
        std::string entry;
        double value;
    };

    static std::size_t index(int entry) { return static_cast<std::size_t>(entry - 1); }
    static Field pluField(int e) { return ct::pluNumber.nth(e, ct::stride); }
    static Field inventoryField(int e) { return ct::inventoryNumber.nth(e, ct::stride); }
    static Field multiplierField(int e) { return ct::multiplier.nth(e, ct::stride); }

    double inventoryNumber(int e) const { return ConstRecordView(record_).number(inventoryField(e)); }

    std::string entryText(int e) const {
        const ConstRecordView view(record_);
        return shownNumber("####", view.number(pluField(e)), 4) + "      " + shownNumber("####", inventoryNumber(e), 4) +
               "   " + fitText(descriptions_[index(e)], 12) + " " +
               shownNumber("####.###", view.number(multiplierField(e)), 8);
    }

    void draw() {
        clearWithTitle(ctx_, std::string(kTableNames[static_cast<std::size_t>(table_ - 1)]) +
                        "cross reference table for store  #" + ctx_.block.text(slot::storeNumber));
        const std::string heading = "PLU#     INVENT#                 MULTI";
        ctx_.screen.printAt(2, 1, heading + " | " + heading);
        ctx_.screen.printAt(3, 1, std::string(38, '-') + "-+-" + std::string(38, '-'));
        for (int i = 1; i <= 20; ++i) ctx_.screen.printAt(3 + i, 1, entryText(i) + " | " + entryText(i + 20));
        ctx_.highlightColors();
        ctx_.screen.printAt(24, 1, centreTitleShort(" Press F1 to exit when update completed"));
        ctx_.normalColors();
    }

    void showDescription(int e, const std::string& description) {
        const EntryPlace at = placeOf(e);
        ctx_.normalColors();
        ctx_.screen.printAt(at.row, at.column + 17, fitText(description, 12));
    }

    FormField cellOf(int e, Cell cell) {
        const EntryPlace at = placeOf(e);
        FormField field;
        switch (cell) {
        case Cell::plu:
            field = numberCell(record_, pluField(e), at.row, at.column, "####");
            break;
        case Cell::inventory:
            field = FormField{.row = at.row,
                              .column = at.column + 10,
                              .width = 4,
                              .shown = [this, e] {
                                  return typed_ ? fitText(typed_->entry, 4)
                                                  : shownNumber("####", inventoryNumber(e), 4);
                              },
                              .store = [this, e](const std::string& entry) -> StoreResult {
                                  // A number a 2-byte integer cannot hold is refused
                                  // before it is looked up.
                                  Bytes trial = record_;
                                  if (StoreResult refused = storeNumber(trial, inventoryField(e), entry)) return refused;
                                  typed_ = Typed{entry, numericValue(entry)};
                                  return std::nullopt;
                              }};
            break;
        case Cell::multiplier:
            field = numberCell(record_, multiplierField(e), at.row, at.column + 31, "###.###");
            break;
        }
        field.back = kLeaveForm;
        return field;
    }

    // Enter in the inventory number cell: the number typed, or the one the
    // entry holds, is looked up. One that names an item goes into the entry;
    // one that names none shows "*INVALID #*" and the cell is edited again.
    bool takeInventoryNumber(int e) {
        const double number = typed_ ? typed_->value : inventoryNumber(e);
        ctx_.block.setNumber(slot::entryErrorFlag, 0);
        const ItemLookup item = lookUpItem(ctx_, files_.inventory, number);
        showDescription(e, item.description);
        if (!item.valid) {
            ctx_.block.setNumber(slot::entryErrorFlag, 1);
            return false;
        }
        RecordView(record_).setNumber(inventoryField(e), number);
        descriptions_[index(e)] = item.description;
        typed_.reset();
        showFieldValue(ctx_, cellOf(e, Cell::inventory));
        return true;
    }

    // Back or the exit key in the inventory number cell: a number typed
    // there that names no item goes, and the entry shows what it holds.
    void dropTyped(int e) {
        if (!typed_) return;
        typed_.reset();
        showFieldValue(ctx_, cellOf(e, Cell::inventory));
        showDescription(e, descriptions_[index(e)]);
    }

    void editEntries() {
        int e = 1;
        Cell cell = Cell::plu;
        for (;;) {
            if (e < 1) e = ct::entries;
            if (e > ct::entries) e = 1;
            const FormField field = cellOf(e, cell);
            const FormEnd end = editForm(ctx_, std::span(&field, 1));
            if (end.how == FormEnd::How::exitKey) {
                dropTyped(e);
                return;
            }
            const bool back = end.how == FormEnd::How::back;
            switch (cell) {
            case Cell::plu:
                if (back) --e;
                else cell = Cell::inventory;
                break;
            case Cell::inventory:
                if (back) {
                    dropTyped(e);
                    cell = Cell::plu;
                } else if (takeInventoryNumber(e)) {
                    cell = Cell::multiplier;
                }
                break;
            case Cell::multiplier:
                if (back) {
                    cell = Cell::inventory;
                } else {
                    ++e;
                    cell = Cell::plu;
                }
                break;
            }
        }
    }

    ProgramContext& ctx_;
    CrossReferenceFiles& files_;
    int table_;
    Bytes asRead_;
    Bytes record_;
    std::array<std::string, ct::entries> descriptions_{};
    std::optional<Typed> typed_;
};

// The department numbers of record 4.
class DepartmentScreen {
public:
    DepartmentScreen(ProgramContext& ctx, CrossReferenceFiles& files) : ctx_(ctx), files_(files) {}

    void run() {
        asRead_ = atLocation(ctx_, at::readCrossReference,
                             [&] { return readRecordOrNew(files_.crossReference, dn::layout, dn::recordNumber); });
        record_ = asRead_;
        clearWithTitle(ctx_, "Cross reference department numbers for store #" + ctx_.block.text(slot::storeNumber));
        if (edit()) {
            atLocation(ctx_, at::writeCrossReference, [&] {
                saveChanges(ctx_, files_.crossReference, dn::recordNumber, dn::layout, asRead_, record_);
            });
        }
        ctx_.screen.clear();
    }

private:
    struct Number {
        int row;
        std::string_view prompt;
        const Field& field;
    };
    static constexpr std::array<Number, 3> kNumbers{{
        {4, "Department number for posting on-hand........... ", dn::onHand},
        {6, "Department number for posting received.......... ", dn::received},
        {8, "Department number for posting misc.............. ", dn::misc},
    }};
    enum Step { onHand, received, misc, confirm };

    FieldResult ask(int row, std::string_view prompt, int length) {
        return inkey(ctx_, {.prompt = std::string(prompt),
                            .fieldLength = length,
                            .fieldPosition = fieldPositionOf(row, 1),
                            .displayOnly = displayOnly_});
    }

    void show(const Number& number) {
        ctx_.normalColors();
        ctx_.screen.printAt(number.row, 50, shownNumber("##", ConstRecordView(record_).number(number.field), 2));
    }

    // Two characters hold no number a 2-byte integer cannot.
    void store(const Number& number, const std::string& entry) {
        RecordView(record_).setNumber(number.field, numericValue(entry));
    }

    // The display pass, then the numbers one after another. False when the
    // operator went back from the on-hand number, and nothing is written.
    bool edit() {
        displayOnly_ = true;
        Step step = onHand;
        for (;;) {
            if (step == confirm) {
                if (!displayOnly_) {
                    ask(10, "Press ENTER to continue : ", 1);
                    return true;
                }
                displayOnly_ = false;
                step = onHand;
                continue;
            }
            const Number& number = kNumbers[static_cast<std::size_t>(step)];
            const FieldResult result = ask(number.row, number.prompt, 2);
            if (step == onHand && result.backFlag) return false;
            if (result.isExit(ctx_)) return true;
            if (step == onHand) {
                // Any entry, a blank too, is a number here, and the speaker says so.
                if (!result.entry.empty()) {
                    store(number, result.entry);
                    ctx_.speaker.beep();
                }
            } else if (!result.backFlag && result.entry > " ") {
                store(number, result.entry);
            }
            show(number);
            if (!result.backFlag) {
                step = static_cast<Step>(step + 1);
                continue;
            }
            // Back from misc shows the received number again on its way.
            if (step == misc) show(kNumbers[received]);
            step = onHand;
        }
    }

    ProgramContext& ctx_;
    CrossReferenceFiles& files_;
    Bytes asRead_;
    Bytes record_;
    bool displayOnly_ = true;
};

class CrossReferenceMenu {
public:
    explicit CrossReferenceMenu(ProgramContext& ctx) : ctx_(ctx) {}

    void run() {
        for (;;) {
            // The files of the last screen are closed by now.
            CrossReferenceFiles files = openFiles(ctx_);
            makeTables(ctx_, files.crossReference);
            const int table = askTable();
            if (table == 0) {
                ctx_.screen.clear();
                return;
            }
            if (table == 4) DepartmentScreen(ctx_, files).run();
            else TableScreen(ctx_, files, table).run();
        }
    }

private:
    void draw() {
        clearWithTitle(ctx_, "Update Inventory to PLU cross reference tables for store #" + ctx_.block.text(slot::storeNumber));
        int row = 5;
        for (const char* item : {"[O]n-hand cross reference table", "[R]eceive cross reference table",
                                 "[M]isc. cross reference table", "[C]ross reference department numbers",
                                 "[F1] Return to section menu."})
            ctx_.screen.printAt(row++, 30, item);
    }

    // The table chosen (1-3, 4 for the department numbers), 0 for the exit
    // key. Enter alone and back choose the on-hand table.
    int askTable() {
        draw();
        for (;;) {
            const FieldResult result = inkey(
                ctx_, {.prompt = "Enter selection :", .fieldLength = 1, .fieldPosition = fieldPositionOf(11, 30)});
            if (result.isExit(ctx_)) return 0;
            if (result.backFlag || result.entry.empty()) return 1;
            if (const std::size_t at = kTableKeys.find(result.entry); at != std::string_view::npos)
                return static_cast<int>(at) + 1;
            errbeep(ctx_, result.entry);
        }
    }

    ProgramContext& ctx_;
};

}  // namespace

void crossReference(ProgramState& state) { CrossReferenceMenu(state.ctx).run(); }

}  // namespace zp::polling
