#include "platform/terminal/terminal_diff.h"

namespace zp {

ShownScreen::ShownScreen(const Screen& shown) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) cells_[index(row, col)] = shown.cell(row, col);
    }
    known_.set();
}

void ShownScreen::forget() { known_.reset(); }

std::vector<CellRun> ShownScreen::changes(const Screen& screen) const {
    std::vector<CellRun> runs;
    for (int row = 1; row <= kScreenRows; ++row) {
        int start = 0;
        for (int col = 1; col <= kScreenCols + 1; ++col) {
            bool changed = false;
            if (col <= kScreenCols) {
                std::size_t at = index(row, col);
                changed = !known_[at] || cells_[at] != screen.cell(row, col);
            }
            if (changed && start == 0) start = col;
            if (!changed && start != 0) {
                runs.push_back({row, start, col - 1});
                start = 0;
            }
        }
    }
    return runs;
}

std::vector<CellRun> ShownScreen::update(const Screen& screen) {
    std::vector<CellRun> runs = changes(screen);
    for (const CellRun& run : runs) {
        for (int col = run.firstCol; col <= run.lastCol; ++col) {
            std::size_t at = index(run.row, col);
            cells_[at] = screen.cell(run.row, col);
            known_[at] = true;
        }
    }
    return runs;
}

}  // namespace zp
