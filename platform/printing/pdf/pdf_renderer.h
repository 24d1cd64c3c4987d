#pragma once
// Draws printed pages (print_layout.h) as a PDF document with cairo, each
// glyph at its own place on the line's fixed pitch, in a monospace font of
// the system scaled to that pitch, with the text of every line in the
// document (a PDF reader can search it and copy it).

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/printing/print_layout.h"

namespace zp {

// The monospace font file: DejaVu Sans Mono as fontconfig finds it, else at
// its place in Debian's fonts-dejavu-core. A std::runtime_error that names
// the package to install when there is none.
std::filesystem::path monospaceFontFile();

// Writes the PDF of `pages` (one blank page when there are none) through
// `write`, which gets the document in pieces and returns false when it
// could not take one. Throws std::runtime_error when the font cannot be
// used or the document cannot be written.
void renderPdf(const std::vector<PrintedPage>& pages, const std::filesystem::path& fontFile,
               const std::function<bool(std::string_view)>& write);

}  // namespace zp
