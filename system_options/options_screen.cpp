// The System Options screen: printer codes on rows 3-4, the system setup
// block on rows 14-17 and the menu of the screen's three editors.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/feedback.h"
#include "library/form.h"
#include "library/inkey.h"
#include "library/select.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

const std::vector<std::string> kMenuItems{
    "    System setup   ",
    "    Printer setup  ",
    "     Modem setup   ",
    "  Exit to main menu",
};
enum MenuItem { systemSetupItem = 1, printerSetupItem, modemSetupItem, exitItem };

// The keys of the screen's menu and of its two editors, on the key hint row.
constexpr std::string_view kMenuKeys = "Up/Down: move   Enter: choose   [F1]: back to the main menu";
constexpr std::string_view kSystemSetupKeys = "Enter: next letter   Backspace: previous letter   [F1]: save";
constexpr std::string_view kPrinterCodeKeys =
    "Enter: next code   Backspace: previous code, at the first cancels   [F1]: save";

constexpr int kCodeRow = 4;
// The digits of code byte i (1-6) start here; the ON box holds bytes 1-3,
// the OFF box bytes 4-6.
constexpr int codeColumn(int i) { return 19 + 5 * i; }

// The six edited code bytes: compressed print on, then off.
using CodeBytes = std::array<std::uint8_t, 6>;

CodeBytes editedCodes(const Bytes& record) {
    ConstRecordView view(record);
    CodeBytes codes{};
    auto on = view.raw(printerCodeRecord::compressedOn);
    auto off = view.raw(printerCodeRecord::compressedOff);
    for (int i = 0; i < 3; ++i) {
        codes[i] = on[i];
        codes[i + 3] = off[i];
    }
    return codes;
}

void storeCodes(Bytes& record, const CodeBytes& codes) {
    RecordView view(record);
    auto on = view.raw(printerCodeRecord::compressedOn);
    auto off = view.raw(printerCodeRecord::compressedOff);
    for (int i = 0; i < 3; ++i) {
        on[i] = codes[i];
        off[i] = codes[i + 3];
    }
}

// Ten blanks, then the ON box over the digits of bytes 1-3 (columns 24-37)
// and the OFF box over those of bytes 4-6 (columns 39-52).
std::string boxHeading() {
    auto box = [](std::string_view label, int before, int after) {
        return '\xDA' + std::string(before, '\xC4') + std::string(label) + std::string(after, '\xC4') + '\xBF';
    };
    return std::string(10, ' ') + box("ON", 4, 6) + " " + box("OFF", 4, 5);
}

// The byte a typed code stands for, rounded to a whole number; a text that
// is not a number counts as 0. None when the value does not fit in a byte.
std::optional<std::uint8_t> codeValue(const std::string& typed) {
    const double value = numericValue(typed);
    if (!(value > -0.5 && value < 255.5)) return std::nullopt;
    return static_cast<std::uint8_t>(nearest(value));
}

// The six code fields over `codes`; back from the first one leaves the form.
std::vector<FormField> codeFields(CodeBytes& codes) {
    std::vector<FormField> fields;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::uint8_t& code = codes[i];
        fields.push_back({.row = kCodeRow,
                          .column = codeColumn(static_cast<int>(i) + 1),
                          .width = 3,
                          .shown = [&code] { return formatUsing("### ", code); },
                          .store = [&code](const std::string& entry) -> StoreResult {
                              const auto value = codeValue(entry);
                              if (!value) return Refusal{"Printer codes are 0 to 255"};
                              code = *value;
                              return std::nullopt;
                          },
                          .back = i == 0 ? kLeaveForm : kPreviousField});
    }
    return fields;
}

void drawPrinterCodes(ProgramContext& ctx, const Bytes& record) {
    ctx.highlightColors();
    ctx.screen.printAt(3, 1, "Printer Setup");
    ctx.normalColors();
    ctx.screen.print(boxHeading());
    ctx.screen.printAt(kCodeRow, 8, "Compressed      ");
    CodeBytes codes = editedCodes(record);
    for (const FormField& field : codeFields(codes)) showFieldValue(ctx, field);
}

void drawScreen(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    ctx.normalColors();
    ctx.screen.clear();
    ctx.highlightColors();
    ctx.screen.printAt(1, 1, centreTitle("System Options"));
    ctx.screen.printAt(24, 1, centreTitle("Press [F1] to exit when update is complete"));
    drawPrinterCodes(ctx, state.printerCodeRecord);
    ctx.highlightColors();
    ctx.screen.printAt(14, 1, "System Setup");
    ctx.normalColors();
    showSystemSetup(state);
}

// Opens ZPD111 and ZPD010 and reads their first records. An empty ZPD010
// gets its record 1, blank.
void openFiles(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    atLocation(ctx, at::openPrinterCodes, [&] {
        state.printerCodeFile.emplace(ctx.fileOf(printerCodeRecord::file), printerCodeRecord::recordLength);
        state.printerCodeRecord = readRecordOrNew(*state.printerCodeFile, printerCodeRecord::layout, 1);
    });
    atLocation(ctx, at::openStoreControl, [&] {
        state.storeControlFile.emplace(ctx.fileOf(systemRecord::file), systemRecord::recordLength);
        if (state.storeControlFile->lengthBytes() == 0) {
            atLocation(ctx, at::writeBlankSystemRecord, [&] {
                const RecordFile::Lock lock = lockForSaving(ctx, *state.storeControlFile, 1);
                if (state.storeControlFile->lengthBytes() == 0) {
                    state.storeControlFile->write(1, systemRecord::layout.newRecord());
                    state.storeControlFile->sync();
                }
            });
        }
        // A cut record is read padded as a new one starts; it is written
        // only with the operator's next save.
        state.readSystemRecord();
    });
}

}  // namespace

void editPrinterCodes(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    CodeBytes codes = editedCodes(state.printerCodeRecord);
    const std::vector<FormField> fields = codeFields(codes);
    if (editForm(ctx, fields).how == FormEnd::How::back) {
        // Back from the first byte: the changes are dropped, and the screen
        // shows the codes as they are kept.
        drawPrinterCodes(ctx, state.printerCodeRecord);
        return;
    }

    Bytes record = state.printerCodeRecord;
    storeCodes(record, codes);
    atLocation(ctx, at::savePrinterCodes, [&] {
        state.printerCodeRecord =
            saveChanges(ctx, *state.printerCodeFile, 1, printerCodeRecord::layout, state.printerCodeRecord, record);
    });
    drawPrinterCodes(ctx, state.printerCodeRecord);
    ctx.block.setText(slot::printerCodes, printerCodeRecord::commonBlockCodes(record));
}

void systemOptionsScreen(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    ctx.normalColors();
    ctx.screen.clear();
    openFiles(state);
    drawScreen(state);
    for (;;) {
        showKeyHint(ctx, kMenuKeys);
        switch (select(ctx, kMenuItems, 5)) {
            case systemSetupItem:
                showKeyHint(ctx, kSystemSetupKeys);
                editSystemSetup(state);
                break;
            case printerSetupItem:
                showKeyHint(ctx, kPrinterCodeKeys);
                editPrinterCodes(state);
                break;
            case modemSetupItem:
                modemSetup(state);
                drawScreen(state);
                break;
            default:
                showKeyHint(ctx, "");
                state.printerCodeFile.reset();
                return;
        }
    }
}

}  // namespace zp::systemOptions
