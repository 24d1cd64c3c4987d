#include "library/inkey.h"

#include <cstdint>

namespace zp {

namespace {

// The cells of one field, counted from 0, following the prompt on the screen
// the way printing would: a field that reaches past column 80 goes on at the
// start of the next row.
class FieldCells {
public:
    FieldCells(int row, int col, int promptLength)
        : first_((row - 1) * kScreenCols + (col - 1) + promptLength) {}

    int row(int k) const { return (first_ + k) / kScreenCols + 1; }
    int col(int k) const { return (first_ + k) % kScreenCols + 1; }

    void put(Screen& screen, int k, char ch, std::uint8_t attr) const {
        screen.setCell(row(k), col(k), Cell{static_cast<std::uint8_t>(ch), attr});
    }
    void cursorTo(Screen& screen, int k) const { screen.locate(row(k), col(k)); }

private:
    int first_;
};

bool isBackKey(const Key& key) { return key == keys::Backspace || key == keys::Up || key == keys::Left; }
bool isAcceptKey(const Key& key) { return key == keys::Enter || key == keys::Right || key == keys::Down; }

char upperCased(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

}  // namespace

FieldResult inkey(ProgramContext& ctx, const FieldRequest& request) {
    Screen& screen = ctx.screen;
    FieldResult result;
    screen.locate(request.fieldPosition / 80, request.fieldPosition % 80 + 1);
    const int promptRow = screen.cursorRow();
    const int promptCol = screen.cursorCol();
    screen.print(request.prompt);
    if (request.displayOnly) {
        ctx.normalColors();
        return result;
    }

    const FieldCells cells(promptRow, promptCol, static_cast<int>(request.prompt.size()));
    const int length = request.fieldLength;
    ctx.highlightColors();
    const std::uint8_t highlight = screen.printAttribute();
    for (int k = 0; k < length; ++k) {
        Cell old = screen.cell(cells.row(k), cells.col(k));
        cells.put(screen, k, static_cast<char>(old.ch), highlight);
    }
    cells.cursorTo(screen, 0);
    // The cursor shows only while a field is being typed.
    struct CursorShown {
        Screen& screen;
        explicit CursorShown(Screen& s) : screen(s) { screen.showCursor(true); }
        ~CursorShown() { screen.showCursor(false); }
    } cursorShown(screen);

    auto accept = [&] {
        ctx.normalColors();
        const std::uint8_t normal = screen.printAttribute();
        const int typed = static_cast<int>(result.entry.size());
        for (int k = 0; k < length; ++k) {
            char ch = k < typed ? (request.hiddenEntry ? kHiddenEcho : result.entry[k]) : ' ';
            cells.put(screen, k, ch, normal);
        }
        cells.cursorTo(screen, length);
    };

    for (;;) {
        const Key key = ctx.keyboard.waitKey();
        if (!request.exitKeyDisabled && !key.empty() && key == ctx.exitKey()) {
            result.entry = key;
            break;
        }
        if (result.entry.empty() && isBackKey(key)) {
            result.backFlag = true;
            accept();
            break;
        }
        if (result.entry.empty() && key == "?") {
            result.entry.push_back('?');
            accept();
            break;
        }
        if (key == keys::Backspace) {
            result.entry.pop_back();
            const int freed = static_cast<int>(result.entry.size());
            cells.put(screen, freed, kFieldFill, highlight);
            cells.cursorTo(screen, freed);
            continue;
        }
        if (isAcceptKey(key)) {
            accept();
            break;
        }
        if (key.size() != 1 || static_cast<unsigned char>(key[0]) < 32) continue;

        if (result.entry.empty())
            for (int k = 0; k < length; ++k) cells.put(screen, k, kFieldFill, highlight);
        if (static_cast<int>(result.entry.size()) >= length) continue;
        const char ch = request.keepCase ? key[0] : upperCased(key[0]);
        result.entry.push_back(ch);
        const int at = static_cast<int>(result.entry.size()) - 1;
        cells.put(screen, at, request.hiddenEntry ? kHiddenEcho : ch, highlight);
        cells.cursorTo(screen, at + 1);
        if (static_cast<int>(result.entry.size()) >= length) {
            accept();
            break;
        }
    }
    ctx.normalColors();
    return result;
}

}  // namespace zp
