#include "library/feedback.h"

#include <string>

#include "library/text.h"

namespace zp {

void showKeyHint(ProgramContext& ctx, std::string_view hint) {
    // The caller's colours and cursor stay as they were.
    Screen& screen = ctx.screen;
    const int fg = screen.foreground(), bg = screen.background();
    const int row = screen.cursorRow(), col = screen.cursorCol();
    ctx.normalColors();
    screen.printAt(kKeyHintRow, 1, fitText(hint, kScreenCols - 1));
    screen.color(fg, bg);
    screen.locate(row, col);
}

void holdCompletionMessage(ProgramContext& ctx) { ctx.keyboard.waitKey(kCompletionPause); }

}  // namespace zp
