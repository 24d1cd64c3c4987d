// The system setup block of the System Options screen: date format,
// inventory mode and G/L interface type, three letters of the SystemRecord.

#include <string>
#include <vector>

#include "library/form.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

// The value of each field stands at column 42, after its 41-character prompt.
constexpr int kDateFormatRow = 15;
constexpr int kInventoryModeRow = 16;
constexpr int kGlInterfaceRow = 17;

// The date format letter is also the fifth option letter of the common
// block, so programs started later in this run use it at once.
constexpr std::size_t kDateFormatLetter = 4;

void prepareSetupText(ProgramContext& ctx) {
    if (ctx.block.text(slot::setupText).empty()) ctx.block.setText(slot::setupText, " ");
}

bool isOneOf(const std::string& value, std::string_view letters) {
    return value.size() == 1 && letters.find(value[0]) != std::string_view::npos;
}

void storeDateFormat(ProgramState& state, const std::string& letter) {
    RecordView(state.systemRecord).setText(systemRecord::dateFormat, letter);
    std::string optionLetters = state.ctx.block.text(slot::optionLetters);
    if (optionLetters.size() <= kDateFormatLetter) optionLetters.resize(kDateFormatLetter + 1, ' ');
    optionLetters[kDateFormatLetter] = letter[0];
    state.ctx.block.setText(slot::optionLetters, optionLetters);
}

std::vector<FormField> setupFields(ProgramState& state) {
    Bytes& record = state.systemRecord;
    return {
        // Enter keeps the stored letter only when it is a valid one.
        {.row = kDateFormatRow,
         .prompt = "Date format [U].S.A. [I]nternational.... ",
         .shown = shownText(record, systemRecord::dateFormat),
         .store = [&state](const std::string& entry) -> StoreResult {
             const std::string letter =
                 entry.empty() ? ConstRecordView(state.systemRecord).text(systemRecord::dateFormat) : entry;
             if (!isOneOf(letter, "UI")) return Refusal{"Must be 'I' or 'U'"};
             if (!entry.empty()) storeDateFormat(state, entry);
             return std::nullopt;
         },
         .storesEmptyEntry = true},
        {.row = kInventoryModeRow,
         .prompt = "Inventory [O]rder or [P]rojection....... ",
         .shown = shownText(record, systemRecord::inventoryMode),
         .store = [&record](const std::string& entry) -> StoreResult {
             if (!isOneOf(entry, "OP")) return Refusal{"Only 'O' or 'P' are valid choices"};
             RecordView(record).setText(systemRecord::inventoryMode, entry);
             return std::nullopt;
         }},
        {.row = kGlInterfaceRow,
         .prompt = "G/L Interface Type [1]=VRAK/[2]=GP...... ",
         .shown = shownText(record, systemRecord::glInterfaceType),
         .store = [&record](const std::string& entry) -> StoreResult {
             RecordView(record).setText(systemRecord::glInterfaceType, entry);
             return std::nullopt;
         }},
    };
}

}  // namespace

void showSystemSetup(ProgramState& state) {
    prepareSetupText(state.ctx);
    showForm(state.ctx, setupFields(state));
}

void editSystemSetup(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    prepareSetupText(ctx);
    editForm(ctx, setupFields(state));
    atLocation(ctx, at::saveSystemSetup, [&] { state.saveSystemRecord(); });
    // What another program saved meanwhile shows too.
    showSystemSetup(state);
}

}  // namespace zp::systemOptions
