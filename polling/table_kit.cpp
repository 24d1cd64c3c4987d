/*
 * Builds form cells that edit a record image in memory, and a prompt that asks for a line number.
 * A cell holds a reference to the record, so an accepted entry goes straight into the caller's
 * bytes; writing them to disk is left to the caller. Number entries pass through storeNumber,
 * which tries the value on a copy before it replaces the record, while text entries are set
 * directly. The result goes back to the form as a StoreResult, where an empty one means the value
 * was taken.
 */
#include "polling/table_kit.h"

#include <cmath>
#include <vector>

#include "library/text.h"
#include "platform/core/errors.h"

namespace zp::polling {

void clearWithTitle(ProgramContext& ctx, const std::string& text, bool highlighted) {
    ctx.normalColors();
    ctx.screen.clear();
    if (highlighted) ctx.highlightColors();
    ctx.screen.printAt(1, 1, centreTitleShort(text));
    // Back to normal colours, so that what the caller prints next is not highlighted.
    ctx.normalColors();
}

StoreResult refuseNegative(double value) {
    if (value < 0) return Refusal{};
    return std::nullopt;
}

std::string shownNumber(std::string_view pattern, double value, int width) {
    return fitText(formatUsing(pattern, value), width);
}

StoreResult storeNumber(Bytes& record, const Field& field, const std::string& entry, const ValueCheck& check) {
    const double value = numericValue(entry);
    const Refusal doesNotFit{"Does not fit its field"};
    // Tested before the caller's check, so that the check is given finite values only.
    if (!std::isfinite(value)) return doesNotFit;
    if (check) {
        if (StoreResult refused = check(value)) return refused;
    }
    // The field's own conversion says whether it holds the value; a refused
    // value leaves the record as it was.
    Bytes trial = record;
    try {
        RecordView(trial).setNumber(field, value);
    } catch (const RuntimeError&) {
        return doesNotFit;
    }
    record = std::move(trial);
    return std::nullopt;
}

FormField numberCell(Bytes& record, const Field& field, int row, int column, std::string_view pattern,
                     ValueCheck check) {
    // The pattern's length is the cell's width: "###.##" gives 6. The callbacks keep a reference
    // to the record and a view of the pattern, so record and pattern must outlive the cell.
    const int width = static_cast<int>(pattern.size());
    return FormField{.row = row,
                     .column = column,
                     .width = width,
                     .shown = [&record, field, pattern, width] {
                         return shownNumber(pattern, ConstRecordView(record).number(field), width);
                     },
                     .store = [&record, field, check](const std::string& entry) {
                         return storeNumber(record, field, entry, check);
                     }};
}

FormField textCell(Bytes& record, const Field& field, int row, int column) {
    return FormField{.row = row,
                     .column = column,
                     .width = field.width,
                     .shown = shownText(record, field),
                     .store = [&record, field](const std::string& entry) -> StoreResult {
                         RecordView(record).setText(field, entry);
                         return std::nullopt;
                     }};
}

std::optional<long> wholeNumber(std::string_view entry) {
    const double value = numericValue(entry);
    // 1.5 fails because its floor is 1; -3 passes, so the caller checks the range. The 1e9 limit
    // keeps the cast valid even where long has 32 bits.
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) > 1e9) return std::nullopt;
    return static_cast<long>(value);
}

LineChoice askLineNumber(ProgramContext& ctx, int row, int column, std::string_view prompt, int width) {
    long number = 0;
    std::string typed;
    const std::vector<FormField> field{{.row = row,
                                        .column = column,
                                        .prompt = std::string(prompt),
                                        .width = width,
                                        .store = [&number, &typed](const std::string& entry) -> StoreResult {
                                            const std::optional<long> whole = wholeNumber(entry);
                                            typed = entry;
                                            if (!whole) return Refusal{};
                                            number = *whole;
                                            return std::nullopt;
                                        },
                                        .storesEmptyEntry = true,
                                        .back = kLeaveForm}};
    const FormEnd end = editForm(ctx, field);
    // Leaving by the exit key or back drops what was typed: number stays 0 and entry empty.
    if (end.how == FormEnd::How::exitKey) return {LineChoice::How::exitKey};
    if (end.how == FormEnd::How::back) return {LineChoice::How::back};
    return {LineChoice::How::number, number, typed};
}

}  // namespace zp::polling
