#pragma once
// A small model of an ANSI terminal of 80 x 25 for the terminal output
// tests: it plays the bytes a writer sends (cursor moves, erases, colours,
// scroll regions, line inserts and deletes, scrolling) and tells where its
// picture differs from how a screen should look, cell by cell, as the eye
// sees it: a blank shows only its background (and blink or reverse video).
// A cell nothing was written to shows '?'. With back colour erase, what is
// erased or scrolled in takes the background set; without, the terminal's
// own colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_output.h"

namespace zp::test {

class TerminalModel {
public:
    explicit TerminalModel(bool backColourErase = true) : bce_(backColourErase) {}

    void play(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const char c = bytes[at];
            if (c == '\b') {
                col_ = std::max(1, col_ - 1), ++at;
            } else if (c == '\r') {
                col_ = 1, ++at;
            } else if (c == '\n') {
                lineFeed(), ++at;
            } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
                at = control(bytes, at + 2);
            } else if (c == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == 'M') {
                reverseIndex(), at += 2;
            } else if (c == '\x1b' && at + 2 < bytes.size() && (bytes[at + 1] == '(' || bytes[at + 1] == ')')) {
                at += 3;  // a character set chosen: the model has one
            } else {
                ASSERT_GE(static_cast<unsigned char>(c), 32) << "unexpected control byte at " << at;
                if (col_ > kScreenCols) col_ = 1, lineFeed();  // the wrap the margin held back
                cells_[index(row_, col_)] = {c, pen_};
                ++col_, ++at;
            }
        }
    }

    // Where the picture differs from how `screen` should look; empty when it does not.
    std::string differences(const Screen& screen, int colors = 8) const {
        std::string out;
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int col = 1; col <= kScreenCols; ++col) {
                const Cell want = screen.cell(row, col);
                const Shown& have = cells_[index(row, col)];
                TerminalAttribute look = terminalAttributeOf(want.attr, colors);
                bool same = have.ch == static_cast<char>(want.ch) && have.pen.background == look.background &&
                            have.pen.blink == look.blink && have.pen.reverse == look.reverse;
                if (want.ch != ' ') same = same && have.pen == look;
                if (!same && out.size() < 400) {
                    out += "(" + std::to_string(row) + "," + std::to_string(col) + ") ";
                    out += have.ch == static_cast<char>(want.ch)
                               ? std::string("in other colours; ")
                               : "'" + std::string(1, have.ch) + "' instead of '" +
                                     std::string(1, static_cast<char>(want.ch)) + "'; ";
                }
            }
        }
        return out;
    }

    // Whether the scroll region is the whole screen again.
    bool wholeScreenScrolls() const { return top_ == 1 && bottom_ == kScreenRows; }

private:
    struct Shown {
        char ch = '?';  // nothing known yet
        TerminalAttribute pen;
    };
    static std::size_t index(int row, int col) { return static_cast<std::size_t>((row - 1) * kScreenCols + col - 1); }

    Shown blank() const {
        TerminalAttribute pen;
        if (bce_) pen.background = pen_.background;  // the background set, nothing else
        return {' ', pen};
    }

    void erase(int row, int from, int to) {
        for (int col = std::max(from, 1); col <= std::min(to, kScreenCols); ++col) cells_[index(row, col)] = blank();
    }

    // Rows first..last move by `by` (up when positive); those left behind are blanked.
    void moveRows(int first, int last, int by) {
        if (first > last) return;
        by = std::clamp(by, -(last - first + 1), last - first + 1);
        auto copy = [this](int from, int to) {
            for (int col = 1; col <= kScreenCols; ++col) cells_[index(to, col)] = cells_[index(from, col)];
        };
        if (by > 0) {
            for (int row = first; row + by <= last; ++row) copy(row + by, row);
            for (int row = last - by + 1; row <= last; ++row) erase(row, 1, kScreenCols);
        } else if (by < 0) {
            for (int row = last; row + by >= first; --row) copy(row + by, row);
            for (int row = first; row < first - by; ++row) erase(row, 1, kScreenCols);
        }
    }

    void lineFeed() {
        if (row_ == bottom_) {
            moveRows(top_, bottom_, 1);
        } else {
            ASSERT_LT(row_, kScreenRows) << "a line feed on the last row scrolls the whole screen";
            ++row_;
        }
    }

    void reverseIndex() {
        if (row_ == top_) {
            moveRows(top_, bottom_, -1);
        } else {
            row_ = std::max(1, row_ - 1);
        }
    }

    std::size_t control(const std::string& bytes, std::size_t at) {
        std::vector<int> numbers{0};
        bool given = false;
        bool privateMode = at < bytes.size() && bytes[at] == '?';
        if (privateMode) ++at;
        for (; at < bytes.size(); ++at) {
            const char c = bytes[at];
            if (c >= '0' && c <= '9') {
                numbers.back() = numbers.back() * 10 + (c - '0');
                given = true;
            } else if (c == ';') {
                numbers.push_back(0);
            } else {
                break;
            }
        }
        const char final = at < bytes.size() ? bytes[at] : '\0';
        const int n = numbers[0];
        const int count = given && n > 0 ? n : 1;
        if (privateMode || final == 't') {
            // cursor shown or hidden, synchronized output, window operations: nothing to draw
        } else if (final == 'H') {
            row_ = numbers.size() > 1 ? n : 1;
            col_ = numbers.size() > 1 ? numbers[1] : 1;
        } else if (final == 'A') {
            row_ = std::max(1, row_ - count);
        } else if (final == 'B') {
            row_ = std::min(kScreenRows, row_ + count);
        } else if (final == 'C') {
            col_ += count;
        } else if (final == 'D') {
            col_ = std::max(1, col_ - count);
        } else if (final == 'G') {
            col_ = count;
        } else if (final == 'd') {
            row_ = count;
        } else if (final == 'J' && n == 2) {
            for (int row = 1; row <= kScreenRows; ++row) erase(row, 1, kScreenCols);
        } else if (final == 'K') {
            erase(row_, col_, kScreenCols);
        } else if (final == 'X') {
            erase(row_, col_, col_ + count - 1);
        } else if (final == 'r') {
            top_ = numbers.size() > 1 ? n : 1;
            bottom_ = numbers.size() > 1 ? numbers[1] : kScreenRows;
            EXPECT_LT(top_, bottom_) << "a scroll region of less than two rows";
            row_ = 1, col_ = 1;  // as xterm does; terminfo leaves it open
        } else if (final == 'S') {
            moveRows(top_, bottom_, count);
        } else if (final == 'T') {
            moveRows(top_, bottom_, -count);
        } else if (final == 'L' || final == 'M') {
            EXPECT_TRUE(row_ >= top_ && row_ <= bottom_) << "lines inserted or deleted outside the scroll region";
            moveRows(row_, bottom_, final == 'M' ? count : -count);
            col_ = 1;
        } else if (final == 'm') {
            for (int p : numbers) {
                if (p == 0) pen_ = TerminalAttribute{};
                if (p == 1) pen_.bold = true;
                if (p == 5) pen_.blink = true;
                if (p == 7) pen_.reverse = true;
                if (p >= 30 && p <= 37) pen_.foreground = p - 30;
                if (p >= 40 && p <= 47) pen_.background = p - 40;
            }
        } else {
            ADD_FAILURE() << "unexpected control sequence ending in '" << final << "'";
        }
        return at + 1;
    }

    std::array<Shown, kScreenRows * kScreenCols> cells_{};
    TerminalAttribute pen_;
    bool bce_;
    int row_ = 1;
    int col_ = 1;
    int top_ = 1;
    int bottom_ = kScreenRows;
};

}  // namespace zp::test
