#pragma once
// The browse list: a scrolling pick list in a window with a fixed highlight
// row. Both the store list and the report list of the store control program
// are browsed with it. A list keeps its scroll position from one browse to
// the next; a list built anew starts at the top.

#include <string>
#include <string_view>
#include <vector>

#include "library/context.h"

namespace zp::storeControl {

// The largest list array a browse works on.
inline constexpr std::size_t kListCapacity = 100;
// Blank lines before the first entry and after the last, so that the
// highlight always rests on an entry.
inline constexpr std::size_t kBlankLinesBefore = 4;
inline constexpr std::size_t kBlankLinesAfter = 5;

// Where a list is shown: the corner of the window's frame (the first line
// lies one row below and one column right of it), its visible rows and width.
struct BrowseWindow {
    int frameRow = 1;
    int frameColumn = 1;
    int visibleRows = 1;
    int width = 1;
};

struct BrowseList {
    std::vector<std::string> lines;  // positions 1.. of the list array
    // Positions of the lines on the window's first and last rows; 0 while
    // the list has not been browsed since it was built.
    std::size_t top = 0;
    std::size_t bottom = 0;
};

// A list of these entries: four blank lines, the entries, five blank lines.
// Entries beyond what the list array holds are left out.
BrowseList listOfEntries(const std::vector<std::string>& entries);
// How many entries a list array can hold.
inline constexpr std::size_t kMaxEntries = kListCapacity - kBlankLinesBefore - kBlankLinesAfter;

// The help line of a browse, on row 25.
std::string browseHelpLine();

// The row of the window the highlighted line is on.
int highlightRow(const BrowseWindow& window);

// Shows the list in its window and lets the operator move through it:
// returns the text of the line chosen with Enter, or empty when Esc or the
// exit key cancelled. The list keeps where it was left.
std::string browse(ProgramContext& ctx, BrowseList& list, const BrowseWindow& window);

}  // namespace zp::storeControl
