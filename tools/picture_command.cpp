// zpctl picture: a screen snapshot (what a program handed over, or wrote
// for ZP_SCREEN_PICTURE) as an SVG picture.

#include <ostream>
#include <stdexcept>
#include <string>

#include "library/screen_snapshot.h"
#include "platform/core/cp437.h"
#include "tools/commands.h"
#include "tools/screen_picture.h"

namespace zp::tools {

int pictureCommand(const Args& args, std::ostream& out, std::ostream& err) {
    constexpr const char* kUsage = "usage: zpctl picture [--text] SNAPSHOT > PICTURE.svg\n";
    if (asksForHelp(args)) {
        out << kUsage
            << "\n"
               "Draws a screen snapshot as an SVG picture of the 80 x 25 screen, in the\n"
               "PC's colours. A program started with ZP_SCREEN_PICTURE=FILE writes its\n"
               "screen to FILE each time it waits for a key; a common block's screen is\n"
               "the block's name followed by \".screen\".\n"
               "\n"
               "  --text   the 25 rows as text instead, without their trailing blanks\n";
        return 0;
    }
    const bool asText = !args.empty() && args[0] == "--text";
    if (args.size() != (asText ? 2u : 1u)) {
        err << kUsage;
        return 2;
    }
    const std::string& path = args.back();
    const std::optional<Screen> screen = readScreenSnapshot(path);
    if (!screen) {
        err << "zpctl picture: no snapshot " << path << "\n";
        return 1;
    }
    if (!asText) {
        out << screenPicture(*screen);
        return 0;
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string line;
        for (int col = 1; col <= kScreenCols; ++col) line += cp437::utf8(screen->cell(row, col).ch);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
    return 0;
}

}  // namespace zp::tools
