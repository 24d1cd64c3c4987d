#pragma once
// What the terminal shows of the 80 x 25 screen, cell by cell, and which
// cells have to be sent to make it show another picture. Every display of the
// terminal goes through this one place, so only changed cells are sent.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/terminal/screen.h"

namespace zp {

// Cells firstCol..lastCol of one row (counted from 1), all changed.
struct CellRun {
    int row;
    int firstCol;
    int lastCol;
    friend bool operator==(const CellRun&, const CellRun&) = default;
};

class ShownScreen {
public:
    // Nothing is known to be shown: every cell counts as changed.
    ShownScreen() = default;
    // The terminal shows this picture (taken over from the previous program).
    explicit ShownScreen(const Screen& shown);

    // The terminal was cleared or resized: nothing is known any more.
    void forget();

    // The runs of cells of `screen` that differ from what is shown, row by
    // row and left to right.
    std::vector<CellRun> changes(const Screen& screen) const;

    // `changes`, after which the cells of `screen` count as shown.
    std::vector<CellRun> update(const Screen& screen);

    // The terminal moved rows top..bottom by `shift` (up when positive, down
    // when negative); the rows it brought in show `blank`, or nothing known.
    void scroll(int top, int bottom, int shift, std::optional<Cell> blank);

    // The terminal shows `cell` there, or nothing known.
    void set(int row, int col, std::optional<Cell> cell);

    bool knows(int row, int col) const { return known_[index(row, col)]; }
    Cell cell(int row, int col) const { return cells_[index(row, col)]; }

private:
    static std::size_t index(int row, int col) {
        return static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1));
    }
    std::array<Cell, kScreenRows * kScreenCols> cells_{};
    std::bitset<kScreenRows * kScreenCols> known_{};
};

}  // namespace zp
