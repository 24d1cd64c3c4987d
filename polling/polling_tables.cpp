// Key D of the financial array menu: the POS polling tables of file type 1
// (SETUP, DAILY and PAYROLL in record 4) and the polling commands of file
// type 2 (record 2). Each editor shows its whole table and changes one line
// at a time; the record keeps, as read, every byte the editor does not edit.

#include <array>
#include <vector>

#include "library/errhand.h"
#include "library/form.h"
#include "library/inkey.h"
#include "library/record_save.h"
#include "library/text.h"
#include "polling/layouts.h"
#include "polling/program_state.h"
#include "polling/table_kit.h"

namespace zp::polling {
namespace {

namespace pt = pollingTableRecord;
namespace pc = pollingCommandRecord;

struct PollingTable {
    char key;
    int base;   // line n is entry base + n
    int lines;
};
constexpr std::array<PollingTable, 3> kTables{{{'S', 0, 15}, {'D', 15, 15}, {'P', 30, 4}}};

// The group of an entry and its line there: entries 1-15 SETUP, 16-30
// DAILY, 31-34 PAYROLL, each line on row 4 + line.
int groupColumn(int entry) { return entry <= 15 ? 1 : entry <= 30 ? 27 : 53; }
int entryRow(int entry) { return 4 + (entry <= 15 ? entry : entry <= 30 ? entry - 15 : entry - 30); }

class PollingTables {
public:
    explicit PollingTables(ProgramState& state) : state_(state), ctx_(state.ctx) {}

    void run() {
        asRead_ = atLocation(ctx_, at::readPollingTables,
                             [&] { return readRecordOrNew(*state_.file, pt::layout, pt::recordNumber); });
        record_ = asRead_;
        draw();
        while (const PollingTable* table = askTable()) editLines(*table);
    }

private:
    void draw() {
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitleShort("Define P.O.S. polling tables (TYPE 1) " + ctx_.block.text(slot::storeTitle)));
        ctx_.normalColors();
        ctx_.screen.printAt(2, 1, "          SETUP                     DAILY                     PAYROLL");
        std::string heading, rule;
        for (int i = 0; i < 3; ++i) {
            heading += " LN TABLE OFFSET LENGTH   ";
            rule += " -- ----- ------ ------   ";
        }
        ctx_.screen.printAt(3, 1, heading);
        ctx_.screen.printAt(4, 1, rule);
        for (int entry = 1; entry <= pt::entries; ++entry) {
            const int line = entryRow(entry) - 4;
            ctx_.screen.printAt(entryRow(entry), groupColumn(entry), " " + formatUsing("##", line) + "  ");
            for (const FormField& cell : cellsOf(entry)) showFieldValue(ctx_, cell);
            ctx_.screen.printAt(entryRow(entry), groupColumn(entry) + 23, "   ");
        }
    }

    std::vector<FormField> cellsOf(int entry) {
        const int row = entryRow(entry);
        const int g = groupColumn(entry);
        std::vector<FormField> cells{
            numberCell(record_, pt::tableNumber.nth(entry, slotStride), row, g + 5, "###", refuseNegative),
            numberCell(record_, pt::offset.nth(entry, slotStride), row, g + 11, "#####"),
            numberCell(record_, pt::length.nth(entry, slotStride), row, g + 18, "#####"),
        };
        cells[0].back = kLeaveForm;
        return cells;
    }

    // The table chosen, none for the exit key; other keys ask again.
    const PollingTable* askTable() {
        for (;;) {
            const FieldResult result = inkey(ctx_, {.prompt = "[S]etup  [D]aily  [P]ayroll  [F1] exit ",
                                                    .fieldLength = 1,
                                                    .fieldPosition = fieldPositionOf(22, 1)});
            if (result.isExit(ctx_)) return nullptr;
            for (const PollingTable& table : kTables)
                if (!result.backFlag && result.entry == std::string(1, table.key)) return &table;
        }
    }

    void editLines(const PollingTable& table) {
        for (;;) {
            const LineChoice choice = askLineNumber(ctx_, 23, 1, "Enter line number to change   : ", 2);
            if (choice.how != LineChoice::How::number || choice.number == 0) return;
            if (table.base + choice.number < 1) return;
            if (choice.number > table.lines) {
                errbeep(ctx_, choice.entry);
                continue;
            }
            editEntry(table.base + static_cast<int>(choice.number));
        }
    }

    // The three cells of an entry. A completed line writes record 4; back
    // from the table number, and the exit key in any cell, leave the line
    // unwritten, its changes kept for the next completed line.
    void editEntry(int entry) {
        const std::vector<FormField> cells = cellsOf(entry);
        const FormEnd end = editForm(ctx_, cells);
        if (end.how != FormEnd::How::pastLastField) return;
        atLocation(ctx_, at::writePollingTables, [&] {
            asRead_ = saveChanges(ctx_, *state_.file, pt::recordNumber, pt::layout, asRead_, record_);
        });
        record_ = asRead_;
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    Bytes asRead_;
    Bytes record_;
};

class PollingCommands {
public:
    explicit PollingCommands(ProgramState& state) : state_(state), ctx_(state.ctx) {}

    void run() {
        asRead_ = atLocation(ctx_, at::readPollingCommands,
                             [&] { return readRecordOrNew(*state_.file, pc::layout, pc::recordNumber); });
        record_ = asRead_;
        std::vector<FormField> cells;
        for (int line = 1; line <= kLines; ++line)
            cells.push_back(textCell(record_, pc::command.nth(line, pc::stride), 4 + line, 27));
        cells[0].back = kLeaveForm;
        draw(cells);
        for (;;) {
            const LineChoice choice = askLineNumber(ctx_, 22, 1, "Enter line number to change or F1 to exit : ", 2);
            if (choice.how == LineChoice::How::exitKey) return;
            if (choice.how == LineChoice::How::back) continue;
            if (choice.number > 30) {
                errbeep(ctx_, choice.entry);
                continue;
            }
            // Lines 16-30 and below 1 only write the record; a run of editing
            // ends with the exit key, before line 1 or past line 15.
            if (choice.number >= 1 && choice.number <= kLines)
                editForm(ctx_, cells, {.firstField = static_cast<std::size_t>(choice.number - 1)});
            atLocation(ctx_, at::writePollingCommands, [&] {
                asRead_ = saveChanges(ctx_, *state_.file, pc::recordNumber, pc::layout, asRead_, record_);
            });
            record_ = asRead_;
        }
    }

private:
    static constexpr int kLines = 15;

    void draw(const std::vector<FormField>& cells) {
        ctx_.normalColors();
        ctx_.screen.clear();
        ctx_.highlightColors();
        ctx_.screen.printAt(1, 1, centreTitleShort("Define P.O.S. polling tables (TYPE 2) " + ctx_.block.text(slot::storeTitle)));
        ctx_.normalColors();
        ctx_.screen.printAt(3, 1, "                    LN      POLLING COMMAND");
        ctx_.screen.printAt(4, 1, "                    ==    ====================");
        for (int line = 1; line <= kLines; ++line) {
            ctx_.screen.printAt(4 + line, 1, "                    " + formatUsing("##", line) + "    ");
            showFieldValue(ctx_, cells[static_cast<std::size_t>(line - 1)]);
        }
    }

    ProgramState& state_;
    ProgramContext& ctx_;
    Bytes asRead_;
    Bytes record_;
};

}  // namespace

void pollingTables(ProgramState& state) { PollingTables(state).run(); }
void pollingCommands(ProgramState& state) { PollingCommands(state).run(); }

}  // namespace zp::polling
