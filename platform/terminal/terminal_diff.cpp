/*
 * Keeps a model of the terminal's picture as two parallel arrays, the cells and a bit for each
 * telling whether its value can be relied on. changes compares a wanted screen with the model,
 * update also records it as shown, and set and scroll record what the terminal did otherwise.
 */
#include "platform/terminal/terminal_diff.h"

#include <algorithm>
#include <cstdlib>

namespace zp {

ShownScreen::ShownScreen(const Screen& shown) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenCols; ++col) cells_[index(row, col)] = shown.cell(row, col);
    }
    known_.set();
}

// The old cell values stay behind, but changes looks at the known bit first.
void ShownScreen::forget() { known_.reset(); }

void ShownScreen::set(int row, int col, std::optional<Cell> cell) {
    if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
    const std::size_t at = index(row, col);
    // Without a cell the position becomes unknown and counts as changed next time.
    known_[at] = cell.has_value();
    if (cell) cells_[at] = *cell;
}

void ShownScreen::scroll(int top, int bottom, int shift, std::optional<Cell> blank) {
    top = std::max(top, 1);
    bottom = std::min(bottom, kScreenRows);
    const int height = bottom - top + 1;
    if (shift == 0 || height <= 0) return;
    // A shift of the band's height or more copies no row and blanks the whole band.
    const int distance = std::min(std::abs(shift), height);
    auto copyRow = [this](int from, int to) {
        for (int col = 1; col <= kScreenCols; ++col) {
            cells_[index(to, col)] = cells_[index(from, col)];
            known_[index(to, col)] = known_[index(from, col)];
        }
    };
    // Copying runs from the edge the rows move towards, so no row is overwritten before it is
    // read. Rows 3..6 shifted by 1 copy 4 to 3, 5 to 4, 6 to 5, then blank 6.
    if (shift > 0) {
        for (int row = top; row + distance <= bottom; ++row) copyRow(row + distance, row);
        for (int row = bottom - distance + 1; row <= bottom; ++row)
            for (int col = 1; col <= kScreenCols; ++col) set(row, col, blank);
    } else {
        for (int row = bottom; row - distance >= top; --row) copyRow(row - distance, row);
        for (int row = top; row < top + distance; ++row)
            for (int col = 1; col <= kScreenCols; ++col) set(row, col, blank);
    }
}

std::vector<CellRun> ShownScreen::changes(const Screen& screen) const {
    std::vector<CellRun> runs;
    for (int row = 1; row <= kScreenRows; ++row) {
        int start = 0;
        // The extra column never counts as changed, which closes a run reaching the row's end.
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
    // Cells outside the runs were known and equal already, so afterwards the whole screen is
    // known.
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
