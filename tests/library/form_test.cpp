/*
 * Drives editForm and showForm with scripted keys and checks where the form ends, which entries
 * reached the store functions and what stands on the screen. The keys are queued before the call,
 * because editForm returns only once the form is over. ThreeFields supplies fields whose callbacks
 * write into the object itself, so its values and visits can be compared afterwards. Where the
 * screen matters in the middle of a form, a beforeKey hook looks at it.
 */
#include "library/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/feedback.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::ProgramFixture;
class FormTest : public testing::ProgramTest {};

// A form of three two-character fields A, B and C on rows 5-7. Each stores
// what it is given in its value and notes the visit; B refuses "XX".
struct ThreeFields {
    std::string values[3] = {"a1", "b1", "c1"};
    std::vector<std::string> visits;  // "A=TY", one for each store call

    // The callbacks capture this object by address, so it must outlive the returned fields and
    // stay where it is. The two arguments replace the back rules of A and C; B steps back to A in
    // any case.
    std::vector<FormField> fields(int backFromA = kPreviousField, int backFromC = kPreviousField) {
        std::vector<FormField> form;
        for (int i = 0; i < 3; ++i) {
            const std::string name(1, static_cast<char>('A' + i));
            form.push_back({.row = 5 + i,
                            .column = 3,
                            .prompt = name + ": ",
                            .width = 2,
                            .shown = [this, i] { return values[i]; },
                            .store = [this, i, name](const std::string& entry) -> StoreResult {
                                // Noted before the refusal, so a refused entry shows up in the
                                // visits although the value stays as it was.
                                visits.push_back(name + "=" + entry);
                                if (entry == "XX") return Refusal{"not XX"};
                                values[i] = entry;
                                return std::nullopt;
                            },
                            .back = i == 0 ? backFromA : i == 2 ? backFromC : kPreviousField});
        }
        return form;
    }
};

// The number in the end is the field the form was in, counted from 0, so {pastLastField, 2} means
// that C was passed.
struct StepCase {
    const char* name;
    // Enter, Backspace and F1 as keys; anything else is typed, followed by
    // Enter unless it fills the field.
    std::vector<Key> keys;
    FormEnd end;
    std::vector<std::string> visits;
    int backFromA = kPreviousField;
    int backFromC = kPreviousField;
    bool wraps = false;
};

TEST(FormStepper, GoesThroughTheFieldsAsTheirBackRulesAndKeysSay) {
    using How = FormEnd::How;
    const Key back = keys::Backspace, enter = keys::Enter, exitKey = keys::F1;
    const std::vector<StepCase> cases = {
        {"Enter alone keeps every value", {enter, enter, enter}, {How::pastLastField, 2}, {}},
        {"typed values are stored in order", {"P", "QR", "S"}, {How::pastLastField, 2}, {"A=P", "B=QR", "C=S"}},
        {"back from the first field reads it again", {back, "P", enter, enter}, {How::pastLastField, 2}, {"A=P"}},
        {"back steps to the field before", {enter, back, enter, enter, enter}, {How::pastLastField, 2}, {}},
        {"the exit key leaves from any field, storing nothing of it", {enter, exitKey}, {How::exitKey, 1}, {}},
        {"back that leaves the form", {back}, {How::back, 0}, {}, kLeaveForm},
        {"back that goes two fields back", {enter, enter, back, "P", enter, enter}, {How::pastLastField, 2},
         {"A=P"}, kPreviousField, 0},
        {"back from the first field to the last", {back, "P"}, {How::pastLastField, 2}, {"C=P"}, 2},
        {"after the last field the form starts again", {enter, enter, enter, "P", exitKey}, {How::exitKey, 1},
         {"A=P"}, kPreviousField, kPreviousField, true},
    };
    for (const StepCase& c : cases) {
        ProgramFixture program;
        ThreeFields form;
        for (const Key& key : c.keys) {
            if (key == back || key == enter || key == exitKey) {
                program.keyboard.then(key);
            } else {
                program.keyboard.type(key);
                // The fields are two wide: "P" needs Enter to be accepted, while "QR" fills its
                // field and is accepted at once, so an Enter after it would be read by the next
                // field.
                if (key.size() < 2) program.keyboard.then(enter);
            }
        }
        const std::vector<FormField> fields = form.fields(c.backFromA, c.backFromC);
        EXPECT_EQ(editForm(program.ctx, fields, {.wrapsToFirstField = c.wraps}), c.end) << c.name;
        EXPECT_EQ(form.visits, c.visits) << c.name;
        // A form that ended too early would leave keys of its script unread.
        EXPECT_EQ(program.keyboard.remaining(), 0u) << c.name;
    }
}

TEST_F(FormTest, ARefusedEntryShowsTheErrorBoxAndReadsTheSameFieldAgain) {
    ThreeFields form;
    std::string boxText;
    // The box waits for Esc, so just before that key is read its text is sure to be on the screen.
    keyboard.beforeKey = [&](const Key& key) {
        if (key == keys::Esc) boxText = screen.text(14) + screen.text(15) + screen.text(16);
    };
    // Enter passes A, and "XX" fills B and is refused without an Enter. Esc closes the box, "YY"
    // is then read by B again, and the last Enter passes C.
    keyboard.then(keys::Enter).type("XX");
    keyboard.then(keys::Esc).type("YY");
    keyboard.then(keys::Enter);
    const std::vector<FormField> fields = form.fields();
    EXPECT_EQ(editForm(ctx, fields), (FormEnd{FormEnd::How::pastLastField, 2}));
    EXPECT_EQ(form.visits, (std::vector<std::string>{"B=XX", "B=YY"}));
    EXPECT_NE(boxText.find("not XX"), std::string::npos) << boxText;
    EXPECT_EQ(form.values[1], "YY");
    EXPECT_EQ(rowText(6), "  B: YY");
}

TEST_F(FormTest, AnEmptyEntryReachesOnlyAFieldThatAsksForIt) {
    std::vector<std::string> seen;
    const auto note = [&seen](const std::string& entry) -> StoreResult {
        seen.push_back("[" + entry + "]");
        return std::nullopt;
    };
    const std::vector<FormField> fields = {
        {.row = 3, .prompt = "X ", .store = note},
        {.row = 4, .prompt = "Y ", .store = note, .storesEmptyEntry = true},
        {.row = 5, .prompt = "no store ", .width = 1},
    };
    // Enter in X does not call its store; Enter in Y calls the store with an empty string. Up in
    // the third field goes back to Y, where F1 ends the form, which is why the end names field 1.
    keyboard.then(keys::Enter).then(keys::Enter).then(keys::Up).then(keys::F1);
    EXPECT_EQ(editForm(ctx, fields), (FormEnd{FormEnd::How::exitKey, 1}));
    EXPECT_EQ(seen, (std::vector<std::string>{"[]"})) << "back and the exit key store nothing";
}

TEST_F(FormTest, TheExitKeyDoesNothingInAFieldThatDisablesIt) {
    const std::vector<FormField> fields = {
        {.row = 3, .prompt = "PATH ", .width = 4, .exitKeyDisabled = true},
        {.row = 4, .prompt = "GO ", .width = 1},
    };
    // The first F1 is passed over, Enter moves on to GO and the second F1 leaves from there. Had
    // the first one counted, the end would name field 0.
    keyboard.then(keys::F1).then(keys::Enter).then(keys::F1);
    EXPECT_EQ(editForm(ctx, fields), (FormEnd{FormEnd::How::exitKey, 1}));
}

TEST_F(FormTest, TheDisplayPassPaintsPromptsAndValuesAndReadsNoKey) {
    ThreeFields form;
    std::vector<FormField> fields = form.fields();
    fields[1].valueColumn = 20;
    fields[2].shown = nullptr;
    paintPattern();
    showForm(ctx, fields);
    EXPECT_EQ(textAt(5, 3, 5), "A: a1");
    EXPECT_EQ(textAt(6, 3, 3), "B: ");
    EXPECT_EQ(textAt(6, 20, 2), "b1");
    EXPECT_EQ(attrAt(6, 20), kNormal);
    EXPECT_EQ(textAt(7, 3, 3), "C: ");
    EXPECT_NE(textAt(7, 6, 2), "c1") << "a field without a shown value shows nothing";
    EXPECT_TRUE(form.visits.empty());
}

TEST_F(FormTest, TheKeyHintOfTheFieldBeingReadStandsOnTheLastRow) {
    std::vector<std::string> hints;
    keyboard.beforeKey = [&](const Key&) { hints.push_back(rowText(kKeyHintRow)); };
    const std::vector<FormField> fields = {
        {.row = 3, .prompt = "A ", .keyHint = "keys of A"},
        {.row = 4, .prompt = "B "},
        {.row = 5, .prompt = "C ", .keyHint = "keys of C"},
    };
    keyboard.then(keys::Enter).then(keys::Enter).then(keys::Enter);
    editForm(ctx, fields);
    // B has no hint of its own, and the one of A stays in place while B is read.
    EXPECT_EQ(hints, (std::vector<std::string>{"keys of A", "keys of A", "keys of C"}));
}

TEST(FormValues, AStoredTextIsShownAtItsFieldWidth) {
    Bytes record(10, ' ');
    const Field name{"name", 3, 4, Encoding::text};
    RecordView(record).setText(name, "AB");
    // The returned function looks into the record each time it is called, so the record must
    // outlive it.
    const auto shown = shownText(record, name);
    EXPECT_EQ(shown(), "AB  ");
    RecordView(record).setText(name, "WXYZ");
    EXPECT_EQ(shown(), "WXYZ") << "the value is read when it is shown";
}

}  // namespace
}  // namespace zp
