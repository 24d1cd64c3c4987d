#include <gtest/gtest.h>

#include "platform/terminal/screen.h"
#include "tools/screen_picture.h"

namespace zp::tools {
namespace {

bool holds(const std::string& picture, const std::string& part) { return picture.find(part) != std::string::npos; }

TEST(ScreenPicture, CellsBecomeRunsInThePcColours) {
    Screen screen;
    screen.color(7, 1);
    screen.clear();
    screen.printAt(1, 1, "A<&>");                 // grey on blue, escaped
    screen.color(12 + 16, 3);                      // blinking bright red on cyan
    screen.printAt(3, 11, "HOT\xDA\xC4");          // with two box-drawing characters
    screen.color(7, 1);
    screen.printAt(5, 1, "ab  cd");                // blanks split a run

    const std::string picture = screenPicture(screen);
    EXPECT_TRUE(holds(picture, "width=\"720\" height=\"400\""));
    // The blue background of the whole first row, and the cyan one behind HOT.
    EXPECT_TRUE(holds(picture, "<rect x=\"0\" y=\"0\" width=\"720\" height=\"16\" fill=\"#0000aa\"/>"));
    EXPECT_TRUE(holds(picture, "<rect x=\"90\" y=\"32\" width=\"45\" height=\"16\" fill=\"#00aaaa\"/>"));
    EXPECT_TRUE(holds(picture, "<text x=\"0\" y=\"12\" textLength=\"36\" fill=\"#aaaaaa\">A&lt;&amp;&gt;</text>"));
    EXPECT_TRUE(holds(picture, "<text x=\"90\" y=\"44\" textLength=\"45\" fill=\"#ff5555\" class=\"b\">HOT\u250C\u2500</text>"));
    EXPECT_TRUE(holds(picture, "<text x=\"0\" y=\"76\" textLength=\"18\" fill=\"#aaaaaa\">ab</text>"));
    EXPECT_TRUE(holds(picture, "<text x=\"36\" y=\"76\" textLength=\"18\" fill=\"#aaaaaa\">cd</text>"));
    // No cursor unless it shows.
    EXPECT_FALSE(holds(picture, "height=\"2\""));
}

TEST(ScreenPicture, TheSameScreenGivesTheSameBytesAndTheCursorShows) {
    Screen screen;
    screen.printAt(10, 20, "Enter selection :");
    screen.locate(10, 38);
    screen.showCursor(true);
    const std::string picture = screenPicture(screen);
    EXPECT_EQ(picture, screenPicture(screen));
    EXPECT_TRUE(holds(picture, "<rect class=\"b\" x=\"333\" y=\"157\" width=\"9\" height=\"2\""));
    screen.printAt(10, 20, "enter");
    EXPECT_NE(picture, screenPicture(screen));
}

}  // namespace
}  // namespace zp::tools
