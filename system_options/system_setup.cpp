// The system setup block of the System Options screen: date format,
// inventory mode and G/L interface type, three letters of the SystemRecord.

#include <string>

#include "library/errhand.h"
#include "library/inkey.h"
#include "library/text.h"
#include "store_files/layouts.h"
#include "system_options/program_state.h"

namespace zp::systemOptions {
namespace {

struct SetupField {
    int row;
    std::string_view prompt;  // 41 characters: the value stands at column 42
    Field field;
    std::string_view validLetters;  // empty: any character
    std::string_view errorMessage;
    bool required;                  // Enter keeps the stored letter only when it is a valid one
};

const SetupField kFields[] = {
    {15, "Date format [U].S.A. [I]nternational.... ", systemRecord::dateFormat, "UI", "Must be 'I' or 'U'", true},
    {16, "Inventory [O]rder or [P]rojection....... ", systemRecord::inventoryMode, "OP",
     "Only 'O' or 'P' are valid choices", false},
    {17, "G/L Interface Type [1]=VRAK/[2]=GP...... ", systemRecord::glInterfaceType, "", "", false},
};
const SetupField& kDateFormat = kFields[0];
constexpr int kValueColumn = 42;

// The date format letter is also the fifth option letter of the common
// block, so programs started later in this run use it at once.
constexpr std::size_t kDateFormatLetter = 4;

void prepareSetupText(ProgramContext& ctx) {
    if (ctx.block.text(slot::setupText).empty()) ctx.block.setText(slot::setupText, " ");
}

void showValue(ProgramState& state, const SetupField& field) {
    state.ctx.normalColors();
    state.ctx.screen.printAt(field.row, kValueColumn,
                             fitText(ConstRecordView(state.systemRecord).text(field.field), field.field.width));
}

bool isOneOf(const std::string& value, std::string_view letters) {
    return value.size() == 1 && letters.find(value[0]) != std::string_view::npos;
}

void storeDateFormat(ProgramState& state, const std::string& letter) {
    RecordView(state.systemRecord).setText(kDateFormat.field, letter);
    std::string optionLetters = state.ctx.block.text(slot::optionLetters);
    if (optionLetters.size() <= kDateFormatLetter) optionLetters.resize(kDateFormatLetter + 1, ' ');
    optionLetters[kDateFormatLetter] = letter[0];
    state.ctx.block.setText(slot::optionLetters, optionLetters);
}

}  // namespace

void showSystemSetup(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    prepareSetupText(ctx);
    for (const SetupField& field : kFields) {
        inkey(ctx, {.prompt = field.prompt, .fieldLength = 1, .fieldPosition = fieldPositionOf(field.row, 1),
                    .displayOnly = true});
        showValue(state, field);
    }
}

void editSystemSetup(ProgramState& state) {
    ProgramContext& ctx = state.ctx;
    prepareSetupText(ctx);
    std::size_t step = 0;
    while (step < std::size(kFields)) {
        const SetupField& field = kFields[step];
        const FieldResult result =
            inkey(ctx, {.prompt = field.prompt, .fieldLength = 1, .fieldPosition = fieldPositionOf(field.row, 1)});
        const bool exitKey = result.isExit(ctx);
        const bool typed = !result.backFlag && !exitKey && !result.entry.empty();
        const std::string stored = ConstRecordView(state.systemRecord).text(field.field);

        const bool refused =
            typed ? !field.validLetters.empty() && !isOneOf(result.entry, field.validLetters)
                  : field.required && !result.backFlag && !exitKey && !isOneOf(stored, field.validLetters);
        if (refused) {
            errbeep(ctx, result.entry, std::string(field.errorMessage));
            showValue(state, field);
            continue;
        }
        if (typed) {
            if (&field == &kDateFormat)
                storeDateFormat(state, result.entry);
            else
                RecordView(state.systemRecord).setText(field.field, result.entry);
        }

        showValue(state, field);
        if (exitKey) break;
        if (result.backFlag) {
            if (step > 0) --step;
        } else {
            ++step;
        }
    }

    atLocation(ctx, at::saveSystemSetup, [&] { state.storeControlFile->write(1, state.systemRecord); });
}

}  // namespace zp::systemOptions
