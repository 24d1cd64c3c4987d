#pragma once
// Forms: fields on the screen that the operator edits one after another,
// with the suite's rules for every form:
//
// - a form is painted once in a display pass: each field's prompt, then its
//   stored value;
// - each field is read with field input at its place; an entry that is
//   neither back nor the exit key goes to the field's store step, which
//   takes it or refuses it (the data-entry error box, then the same field
//   again); Enter on an empty field keeps the stored value;
// - the stored value is shown again after each field;
// - back goes to the field the field names (the one before unless said
//   otherwise), the exit key leaves the form, anything else goes on to the
//   next field.
//
// A form is a list of FormFields: what is particular to a field (its
// checks, how it stores and shows its value, where back leads) is data
// given to the stepper, which is the one loop that runs every form.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "library/context.h"
#include "library/encoding.h"
#include "platform/files/bytes.h"

namespace zp {

// What a store step makes of an entry: nothing when it took it, or the
// message of the data-entry error box when it refused it, and what the box
// shows between its brackets when that is not the entry as typed.
struct Refusal {
    std::string errorMessage;
    std::optional<std::string> shownEntry{};
};
using StoreResult = std::optional<Refusal>;

// Where back leads from a field: the field before it (from the first field,
// the first field again), out of the form, or the field with this index.
inline constexpr int kPreviousField = -1;
inline constexpr int kLeaveForm = -2;

struct FormField {
    int row = 1;
    int column = 1;
    std::string prompt{};
    int width = 1;
    // Where the stored value is shown; 0 is right after the prompt.
    int valueColumn = 0;
    bool hiddenEntry = false;      // echoed as characters 254
    bool exitKeyDisabled = false;  // the exit key does nothing in this field
    // Shown on the key hint row while the field is read; empty leaves the row.
    std::string_view keyHint{};

    // The stored value as the field shows it; none shows nothing.
    std::function<std::string()> shown{};
    // Checks and stores an entry. It is called for every entry that is
    // neither back nor the exit key and holds a character; with
    // storesEmptyEntry also for an empty entry (Enter alone). None: the
    // field takes nothing.
    std::function<StoreResult(const std::string& entry)> store{};
    bool storesEmptyEntry = false;

    int back = kPreviousField;
};

// How the stepper goes through a form.
struct FormRun {
    std::size_t firstField = 0;
    // After the last field: the form ends, or it starts again at the first
    // field (then only the exit key or back can leave it).
    bool wrapsToFirstField = false;
};

// How a form was left, and from which field.
struct FormEnd {
    enum class How { pastLastField, exitKey, back };
    How how;
    std::size_t field;
    friend bool operator==(const FormEnd&, const FormEnd&) = default;
};

// The editing pass over the fields.
FormEnd editForm(ProgramContext& ctx, std::span<const FormField> fields, FormRun run = {});

// The display pass: each field's prompt (field input in display-only mode)
// and its stored value; no key is read and nothing is stored.
void showForm(ProgramContext& ctx, std::span<const FormField> fields);

// The stored value of one field at its place, in the normal colours.
void showFieldValue(ProgramContext& ctx, const FormField& field);

// The value of a text field of a record, as a field shows it: the field's
// characters, blank-padded to its width.
std::function<std::string()> shownText(const Bytes& record, const Field& field);

}  // namespace zp
