// zpctl picture: a screen snapshot (what a program handed over, or wrote
// for ZP_SCREEN_PICTURE) as an SVG picture.

#include <ostream>
#include <stdexcept>
#include <string>

#include "library/screen_snapshot.h"
#include "tools/commands.h"
#include "tools/screen_picture.h"

namespace zp::tools {

int pictureCommand(const Args& args, std::ostream& out, std::ostream& err) {
    constexpr const char* kUsage = "usage: zpctl picture SNAPSHOT > PICTURE.svg\n";
    if (asksForHelp(args)) {
        out << kUsage
            << "\n"
               "Draws a screen snapshot as an SVG picture of the 80 x 25 screen, in the\n"
               "PC's colours. A program started with ZP_SCREEN_PICTURE=FILE writes its\n"
               "screen to FILE each time it waits for a key; a common block's screen is\n"
               "the block's name followed by \".screen\".\n";
        return 0;
    }
    if (args.size() != 1) {
        err << kUsage;
        return 2;
    }
    const std::optional<Screen> screen = readScreenSnapshot(args[0]);
    if (!screen) {
        err << "zpctl picture: no snapshot " << args[0] << "\n";
        return 1;
    }
    out << screenPicture(*screen);
    return 0;
}

}  // namespace zp::tools
