/*
 * Checks how inkey reads one field: which keys end it, what entry and back flag it returns, and
 * how the field's cells look meanwhile and afterwards. A table of key sequences covers the rules
 * for keys, with a fresh program for each case. The tests after it look at colours, hidden entry,
 * display without reading and positions. Keys are scripted before the call, and a beforeKey hook
 * captures the screen between them where that matters.
 */
#include "library/inkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::ProgramFixture;
using testing::ProgramTest;

constexpr int kRow = 5;
constexpr int kPromptCol = 10;
constexpr std::string_view kPrompt = "CODE: ";
// The prompt is six characters long, so the field takes columns 16 to 19. A change of the prompt's
// length must change the 6 as well.
constexpr int kFieldCol = kPromptCol + 6;
constexpr int kLength = 4;

// A field of four cells after the prompt, with the caller's old value on the
// screen where the field will be.
FieldRequest codeField() {
    FieldRequest request;
    request.prompt = kPrompt;
    request.fieldLength = kLength;
    // The position given is that of the prompt; the field follows directly after it.
    request.fieldPosition = fieldPositionOf(kRow, kPromptCol);
    return request;
}

void writeOldValue(ProgramFixture& program) { program.screen.printAt(kRow, kFieldCol, "OLD1"); }

struct KeyCase {
    const char* name;
    std::vector<Key> keys;
    std::string entry;
    bool backFlag;
    std::string fieldShown;  // the field's four cells afterwards
    // Keys still unread when the field ends, which shows that it ended by itself: with a to e
    // typed into four cells, the fifth key is left over.
    std::size_t keysLeft = 0;
    bool keepCase = false;
    bool exitKeyDisabled = false;
};

TEST(InkeyKeyRules, EachKeySequenceEndsTheFieldAsTheRulesSay) {
    const std::string cp437e = std::string(1, static_cast<char>(130));  // é stays as typed
    // An empty field that is accepted or stepped back from ends blank, although OLD1 stood there,
    // while the exit key pressed before typing leaves OLD1 alone. Backspace has two meanings: in
    // a, Backspace, Backspace the first removes the a and the second, finding the field empty,
    // steps back.
    const std::vector<KeyCase> cases = {
        {"typed then Enter", {"a", "b", keys::Enter}, "AB", false, "AB  "},
        {"Right accepts", {"7", keys::Right}, "7", false, "7   "},
        {"Down accepts", {"7", keys::Down}, "7", false, "7   "},
        {"full field accepts without Enter", {"a", "b", "c", "d", "e"}, "ABCD", false, "ABCD", 1},
        {"Enter on an empty field", {keys::Enter}, "", false, "    "},
        {"Backspace on an empty field steps back", {keys::Backspace}, "", true, "    "},
        {"Up on an empty field steps back", {keys::Up}, "", true, "    "},
        {"Left on an empty field steps back", {keys::Left}, "", true, "    "},
        {"Up and Left ignored once typing began", {"a", keys::Up, keys::Left, "b", keys::Enter}, "AB", false, "AB  "},
        {"Backspace removes the last character", {"a", "b", keys::Backspace, "c", keys::Enter}, "AC", false, "AC  "},
        {"Backspace back to empty, then back again",
         {"a", keys::Backspace, keys::Backspace}, "", true, "    "},
        {"? first asks for help at once", {"?", "x"}, "?", false, "?   ", 1},
        {"? after a character is ordinary", {"a", "?", keys::Enter}, "A?", false, "A?  "},
        {"the exit key leaves with its code", {keys::F1, "x"}, keys::F1, false, "OLD1", 1},
        {"the exit key does nothing when disabled", {keys::F1, "x", keys::Enter}, "X", false, "X   ", 0, false, true},
        {"other control and function keys are ignored",
         {keys::Esc, keys::Tab, keys::F2, keys::Home, keys::PgUp, keys::scan(68), "1", keys::Enter}, "1", false, "1   "},
        {"letters come back in capitals", {"z", "y", "1", "-"}, "ZY1-", false, "ZY1-"},
        {"keepCase keeps lower case", {"a", "B", keys::Enter}, "aB", false, "aB  ", 0, true},
        {"only a to z are turned into capitals", {cp437e, "{", keys::Enter}, cp437e + "{", false, cp437e + "{  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFixture program;
        writeOldValue(program);
        for (const auto& key : c.keys) program.keyboard.then(key);
        FieldRequest request = codeField();
        request.keepCase = c.keepCase;
        request.exitKeyDisabled = c.exitKeyDisabled;

        FieldResult result = inkey(program.ctx, request);

        EXPECT_EQ(result.entry, c.entry);
        EXPECT_EQ(result.backFlag, c.backFlag);
        EXPECT_EQ(program.textAt(kRow, kFieldCol, kLength), c.fieldShown);
        EXPECT_EQ(program.keyboard.remaining(), c.keysLeft);
        // Whatever way the field ended, later printing by the caller must be back in the normal
        // colours.
        EXPECT_EQ(program.screen.printAttribute(), ProgramFixture::kNormal);
    }
}

TEST_F(ProgramTest, AcceptedFieldIsRedrawnInTheNormalColours) {
    writeOldValue(*this);
    keyboard.type("ab").then(keys::Enter);
    inkey(ctx, codeField());
    for (int col = kFieldCol; col < kFieldCol + kLength; ++col) EXPECT_EQ(attrAt(kRow, col), kNormal) << col;
    EXPECT_EQ(attrAt(kRow, kFieldCol + kLength), Cell{}.attr);  // nothing past the field
}

TEST_F(ProgramTest, OldContentsShowHighlightedUntilTypingStarts) {
    writeOldValue(*this);
    screen.color(14, 1);  // the prompt takes whatever colours are current
    std::vector<std::string> fieldSeen;
    std::vector<int> cursorSeen;
    // Runs four times, before a, b, Backspace and Enter, so entry n shows the screen as the n keys
    // before it left it.
    keyboard.beforeKey = [&](const Key&) {
        fieldSeen.push_back(textAt(kRow, kFieldCol, kLength));
        cursorSeen.push_back(screen.cursorCol());
        for (int col = kFieldCol; col < kFieldCol + kLength; ++col) EXPECT_EQ(attrAt(kRow, col), kHighlight) << col;
    };
    keyboard.type("ab").then(keys::Backspace).then(keys::Enter);

    FieldResult result = inkey(ctx, codeField());

    EXPECT_EQ(result.entry, "A");
    EXPECT_EQ(textAt(kRow, kPromptCol, 6), "CODE: ");
    EXPECT_EQ(attrAt(kRow, kPromptCol), attributeOf(14, 1));
    ASSERT_EQ(fieldSeen.size(), 4u);
    EXPECT_EQ(fieldSeen[0], "OLD1");  // shown, not part of the entry
    EXPECT_EQ(cursorSeen[0], kFieldCol);
    EXPECT_EQ(fieldSeen[1], "A...");  // the first character cleared the field
    EXPECT_EQ(cursorSeen[1], kFieldCol + 1);
    EXPECT_EQ(fieldSeen[2], "AB..");
    EXPECT_EQ(fieldSeen[3], "A...");  // Backspace put the fill back
    EXPECT_EQ(cursorSeen[3], kFieldCol + 1);
}

TEST_F(ProgramTest, TheExitKeyLeavesTheFieldAsItWas) {
    writeOldValue(*this);
    keyboard.type("ab").then(keys::F1);
    FieldResult result = inkey(ctx, codeField());
    EXPECT_TRUE(result.isExit(ctx));
    // Unlike an accepted field, this one keeps its typed letters, fill dots and highlight; the
    // print attribute is set back all the same.
    EXPECT_EQ(textAt(kRow, kFieldCol, kLength), "AB..");
    EXPECT_EQ(attrAt(kRow, kFieldCol), kHighlight);
    EXPECT_EQ(screen.printAttribute(), kNormal);
}

TEST_F(ProgramTest, HiddenEntryEchoesSmallSquaresButReturnsTheText) {
    const std::string squares2(2, kHiddenEcho);
    std::string shownWhileTyping;
    keyboard.beforeKey = [&](const Key& key) {
        // Enter is the last key, so at this point both letters have been echoed and the field is
        // not yet redrawn.
        if (key == keys::Enter) shownWhileTyping = textAt(kRow, kFieldCol, kLength);
    };
    keyboard.type("pw").then(keys::Enter);
    FieldRequest request = codeField();
    request.hiddenEntry = true;

    FieldResult result = inkey(ctx, request);

    EXPECT_EQ(result.entry, "PW");
    EXPECT_EQ(shownWhileTyping, squares2 + "..");
    // On acceptance the dots give way to blanks while the squares stay, so the entry is not
    // revealed afterwards either.
    EXPECT_EQ(textAt(kRow, kFieldCol, kLength), squares2 + "  ");
}

TEST_F(ProgramTest, DisplayOnlyWritesThePromptAndReadsNoKey) {
    writeOldValue(*this);
    screen.color(14, 1);
    FieldRequest request = codeField();
    request.displayOnly = true;
    // The whole text goes in as the prompt: its last four characters land on columns 16 to 19 and
    // replace OLD1.
    request.prompt = "CODE: 1234";

    FieldResult result = inkey(ctx, request);  // the empty script would throw on a read

    EXPECT_EQ(result.entry, "");
    EXPECT_FALSE(result.backFlag);
    EXPECT_EQ(textAt(kRow, kPromptCol, 10), "CODE: 1234");
    EXPECT_EQ(attrAt(kRow, kPromptCol), attributeOf(14, 1));
    EXPECT_EQ(screen.printAttribute(), kNormal);
}

TEST_F(ProgramTest, FieldPositionCodesRowAndColumn) {
    // Row 24, column 1 and a one-cell field at the end of row 3.
    keyboard.type("x");
    FieldRequest request;
    request.prompt = "";
    // The field length is left at its default, and the single x ends the field without Enter. With
    // an empty prompt the field starts at the given column itself.
    request.fieldPosition = fieldPositionOf(24, 1);
    EXPECT_EQ(inkey(ctx, request).entry, "X");
    EXPECT_EQ(screen.cell(24, 1).ch, 'X');

    keyboard.type("y");
    request.prompt = "END";
    // END takes columns 77 to 79, which puts the field in column 80.
    request.fieldPosition = fieldPositionOf(3, 77);
    EXPECT_EQ(inkey(ctx, request).entry, "Y");
    EXPECT_EQ(textAt(3, 77, 4), "ENDY");
}

}  // namespace
}  // namespace zp
