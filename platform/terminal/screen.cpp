#include "platform/terminal/screen.h"

#include <algorithm>
#include <cstring>

namespace zp {

namespace {
int offsetOf(int row, int col) { return ((row - 1) * kScreenCols + (col - 1)) * 2; }
bool onScreen(int row, int col) { return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols; }
}  // namespace

Screen::Screen() {
    for (std::size_t i = 0; i < bytes_.size(); i += 2) {
        bytes_[i] = ' ';
        bytes_[i + 1] = 0x07;
    }
}

Cell Screen::cell(int row, int col) const {
    if (!onScreen(row, col)) return Cell{};
    int at = offsetOf(row, col);
    return Cell{bytes_[at], bytes_[at + 1]};
}

void Screen::setCell(int row, int col, Cell c) {
    if (!onScreen(row, col)) return;
    int at = offsetOf(row, col);
    bytes_[at] = c.ch;
    bytes_[at + 1] = c.attr;
    ++generation_;
}

void Screen::locate(int row, int col) {
    cursorRow_ = std::clamp(row, 1, kScreenRows);
    cursorCol_ = std::clamp(col, 1, kScreenCols);
    ++generation_;
}

void Screen::color(int fg, int bg) {
    fg_ = fg;
    bg_ = bg;
}

void Screen::scrollUp() {
    std::memmove(bytes_.data(), bytes_.data() + kScreenCols * 2, (kScreenRows - 1) * kScreenCols * 2);
    for (int col = 1; col <= kScreenCols; ++col) setCell(kScreenRows, col, Cell{' ', printAttribute()});
}

void Screen::print(std::string_view text) {
    std::uint8_t attr = printAttribute();
    for (char ch : text) {
        if (cursorCol_ > kScreenCols) {
            cursorCol_ = 1;
            if (++cursorRow_ > kScreenRows) {
                scrollUp();
                cursorRow_ = kScreenRows;
            }
        }
        setCell(cursorRow_, cursorCol_, Cell{static_cast<std::uint8_t>(ch), attr});
        ++cursorCol_;
    }
    ++generation_;
}

void Screen::printLine(std::string_view text) {
    print(text);
    cursorCol_ = 1;
    if (++cursorRow_ > kScreenRows) {
        scrollUp();
        cursorRow_ = kScreenRows;
    }
    ++generation_;
}

void Screen::printAt(int row, int col, std::string_view text) {
    locate(row, col);
    print(text);
}

void Screen::clear() {
    std::uint8_t attr = printAttribute();
    for (std::size_t i = 0; i < bytes_.size(); i += 2) {
        bytes_[i] = ' ';
        bytes_[i + 1] = attr;
    }
    cursorRow_ = 1;
    cursorCol_ = 1;
    ++generation_;
}

std::string Screen::text(int row, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length && c <= kScreenCols; ++c) out.push_back(static_cast<char>(cell(row, c).ch));
    return out;
}

}  // namespace zp
