#pragma once
// A picture of the memory screen as an SVG image: 80 x 25 cells of 9 x 16
// pixels in the PC's sixteen colours, the code page's glyphs as the
// characters they show, blinking cells blinking, the cursor where it shows.
// The same screen always gives the same bytes, so pictures can be compared.

#include <string>

#include "platform/terminal/screen.h"

namespace zp::tools {

std::string screenPicture(const Screen& screen);

}  // namespace zp::tools
