/*
 * Lays out small print jobs with layOutPages and compares the placed glyphs, and counts their
 * pages with pagesIn. Most tests are tables of a job and its expected result, so a new byte rule
 * usually means a new row. The first table turns glyphs into short strings, while the later tests
 * look at position, pitch or line directly. No state passes from one job to the next.
 */
#include "platform/printing/print_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zp {
namespace {

// The length 3 is given because the codes hold NUL bytes, at which a string made from the bare
// literal would end.
const PitchCodes kCodes{std::string("\x1b\x0f\x00", 3), std::string("\x12\x00\x00", 3)};
constexpr double kNormal = paper::kNormalPitch;
constexpr double kCompressed = paper::kCompressedPitch;

// A page as text: each glyph as "line:column(n|c)byte", the column on its own pitch.
std::vector<std::string> described(const PrintedPage& page) {
    std::vector<std::string> glyphs;
    for (const PlacedGlyph& g : page.glyphs) {
        const double column = g.x / (g.compressed ? kCompressed : kNormal);
        // x is a floating-point distance and may fall just short of a whole column, so 0.5 is
        // added before the cast cuts off the fraction: 7.9999 becomes 8, not 7.
        glyphs.push_back(std::to_string(g.line) + ":" + std::to_string(static_cast<int>(column + 0.5)) +
                         (g.compressed ? "c" : "n") + std::string(1, static_cast<char>(g.byte)));
    }
    return glyphs;
}

TEST(PrintLayout, BytesMoveAndPrintAsOnALinePrinter) {
    struct Case {
        const char* what;
        std::string job;
        std::vector<std::vector<std::string>> pages;
    };
    // Some literals are split, as in "\xff" "B", because a hex escape takes in every hex digit
    // after it and B is one. In the tab case A leaves the column at 1 and the tab goes to 8; B
    // leaves it at 9, and two tabs go to 16 and then 24.
    const Case cases[] = {
        {"text, CR LF", "AB\r\nC", {{"0:0nA", "0:1nB", "1:0nC"}}},
        {"LF alone returns to the line's start", "AB\nC", {{"0:0nA", "0:1nB", "1:0nC"}}},
        {"CR alone prints over the line", "AB\rC", {{"0:0nA", "0:1nB", "0:0nC"}}},
        {"blanks and 255 leave room", std::string("A \xff" "B"), {{"0:0nA", "0:3nB"}}},
        {"tab stops every 8 columns", "A\tB\t\tC", {{"0:0nA", "0:8nB", "0:24nC"}}},
        {"backspace goes back a column", "AB\bC\b\b\bD", {{"0:0nA", "0:1nB", "0:1nC", "0:0nD"}}},
        {"control bytes, NUL and DEL print nothing", std::string("A\x00\x07\x7f" "B", 5), {{"0:0nA", "0:1nB"}}},
        {"ESC and its letter are a command", "A\x1b" "EB", {{"0:0nA", "0:1nB"}}},
        {"glyphs of code page 437", "\xc9\xcd\xbb\x01", {{"0:0n\xc9", "0:1n\xcd", "0:2n\xbb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::string>> pages;
        for (const PrintedPage& page : layOutPages(c.job, kCodes)) pages.push_back(described(page));
        EXPECT_EQ(pages, c.pages);
    }
}

// The codes with or without the NUL bytes that pad them to their field;
// a glyph starts where the one before it ended, whatever its pitch.
TEST(PrintLayout, TheCompressedCodesSwitchThePitch) {
    const std::string job("\x1b\x0f\x00" "AB\x12\x00\x00" "C\x1b\x0f" "D", 13);
    const std::vector<PrintedPage> pages = layOutPages(job, kCodes);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<PlacedGlyph> expected = {
        {0, 0, true, 'A'},
        {0, kCompressed, true, 'B'},
        {0, 2 * kCompressed, false, 'C'},
        {0, 2 * kCompressed + kNormal, true, 'D'},
    };
    EXPECT_EQ(pages[0].glyphs, expected);
    // Without codes the same bytes print their glyphs in normal print.
    const std::vector<PrintedPage> plain = layOutPages("\x0f" "A", PitchCodes{});
    EXPECT_FALSE(plain[0].glyphs[0].compressed);
}

TEST(PrintLayout, FormFeedsMakePagesAndTheLineEndAfterTheLastIsNone) {
    struct Case {
        const char* what;
        std::string job;
        int pages;
    };
    // A second form feed in a row ejects a blank page, so "A\f\f" gives 2. What follows the last
    // form feed counts only if it prints a glyph, so "A\r\n\f\r\n" gives 1.
    const Case cases[] = {
        {"nothing", "", 0},
        {"only codes and line ends", std::string("\x1b\x0f\x00\r\n\x12\x00\x00", 8), 0},
        {"a report: text, form feed, line end", "A\r\n\f\r\n", 1},
        {"two pages", "A\r\n\f\r\nB\r\n\f\r\n", 2},
        {"text after the last form feed", "A\f" "B", 2},
        {"a form feed on a blank page ejects it", "A\f\f", 2},
        {"no form feed at the end", "A\r\nB", 1},
        {"the codes after the last form feed print nothing", std::string("A\f\x12\x00\x00\r\n", 7), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pagesIn(c.job, kCodes), c.pages) << c.what;
    }
}

TEST(PrintLayout, FullLinesAndFullPagesGoOnToTheNext) {
    const auto line = [](char c, int n) { return std::string(static_cast<std::size_t>(n), c); };
    struct Case {
        const char* what;
        std::string job;
        int lines;  // lines the glyphs take on the first page
    };
    const Case cases[] = {
        {"80 in normal print", line('A', 80), 1},
        {"81 in normal print", line('A', 81), 2},
        {"132 in compressed print", "\x1b\x0f" + line('A', 132), 1},
        {"133 in compressed print", "\x1b\x0f" + line('A', 133), 2},
    };
    for (const Case& c : cases) {
        const std::vector<PrintedPage> pages = layOutPages(c.job, kCodes);
        ASSERT_EQ(pages.size(), 1u) << c.what;
        EXPECT_EQ(pages[0].glyphs.back().line + 1, c.lines) << c.what;
        EXPECT_LE(pages[0].glyphs.back().x, paper::kLineWidth) << c.what;
    }
    EXPECT_DOUBLE_EQ(kNormal * paper::kNormalColumns, paper::kLineWidth);
    EXPECT_DOUBLE_EQ(kCompressed * paper::kCompressedColumns, paper::kLineWidth);

    // 60 lines a page; a form feed right after a full page adds no blank page.
    std::string sixty, sixtyOne;
    for (int i = 0; i < 60; ++i) sixty += "L\r\n";
    sixtyOne = sixty + "L\r\n";
    EXPECT_EQ(pagesIn(sixty, kCodes), 1);
    EXPECT_EQ(pagesIn(sixtyOne, kCodes), 2);
    EXPECT_EQ(layOutPages(sixtyOne, kCodes)[1].glyphs[0].line, 0);
    // The sixtieth line end has already filled the page, so the first form feed belongs to that
    // page; only the second one ejects a blank page, which makes 2.
    EXPECT_EQ(pagesIn(sixty + "\f", kCodes), 1);
    EXPECT_EQ(pagesIn(sixty + "\f\f", kCodes), 2);
}

TEST(PrintLayout, EmptyCodesNeverMatch) {
    // The job begins with a NUL, where a code of nothing but padding, or of no length, would match
    // if it were compared byte for byte; A must stay in normal print.
    const std::vector<PrintedPage> pages = layOutPages(std::string("\x00" "A", 2), PitchCodes{std::string(3, '\0'), ""});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pages[0].glyphs[0].compressed);
}

}  // namespace
}  // namespace zp
