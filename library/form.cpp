#include "library/form.h"

#include "library/errhand.h"
#include "library/feedback.h"
#include "library/inkey.h"
#include "library/text.h"

namespace zp {

namespace {

FieldRequest requestFor(const FormField& field, bool displayOnly) {
    return FieldRequest{.prompt = field.prompt,
                        .fieldLength = field.width,
                        .fieldPosition = fieldPositionOf(field.row, field.column),
                        .displayOnly = displayOnly,
                        .exitKeyDisabled = field.exitKeyDisabled,
                        .hiddenEntry = field.hiddenEntry};
}

}  // namespace

FormEnd editForm(ProgramContext& ctx, std::span<const FormField> fields, FormRun run) {
    std::size_t at = run.firstField;
    for (;;) {
        const FormField& field = fields[at];
        if (!field.keyHint.empty()) showKeyHint(ctx, field.keyHint);
        const FieldResult result = inkey(ctx, requestFor(field, false));
        const bool exitKey = !field.exitKeyDisabled && result.isExit(ctx);
        const bool stores = field.store && !result.backFlag && !exitKey &&
                            (!result.entry.empty() || field.storesEmptyEntry);
        if (stores) {
            if (const StoreResult refused = field.store(result.entry)) {
                errbeep(ctx, refused->shownEntry.value_or(result.entry), refused->errorMessage);
                showFieldValue(ctx, field);
                continue;
            }
        }
        showFieldValue(ctx, field);

        if (exitKey) return {FormEnd::How::exitKey, at};
        if (result.backFlag) {
            if (field.back == kLeaveForm) return {FormEnd::How::back, at};
            if (field.back == kPreviousField) {
                if (at > 0) --at;
            } else {
                at = static_cast<std::size_t>(field.back);
            }
            continue;
        }
        if (++at == fields.size()) {
            if (!run.wrapsToFirstField) return {FormEnd::How::pastLastField, at - 1};
            at = 0;
        }
    }
}

void showForm(ProgramContext& ctx, std::span<const FormField> fields) {
    for (const FormField& field : fields) {
        inkey(ctx, requestFor(field, true));
        showFieldValue(ctx, field);
    }
}

void showFieldValue(ProgramContext& ctx, const FormField& field) {
    if (!field.shown) return;
    ctx.normalColors();
    const int column = field.valueColumn > 0 ? field.valueColumn : field.column + static_cast<int>(field.prompt.size());
    ctx.screen.printAt(field.row, column, field.shown());
}

std::function<std::string()> shownText(const Bytes& record, const Field& field) {
    return [&record, field] { return fitText(ConstRecordView(record).text(field), field.width); };
}

}  // namespace zp
