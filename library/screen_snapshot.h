#pragma once
// The screen a program leaves for the next one travels beside the common
// block, so that the next program takes over the picture as it was.

#include <filesystem>
#include <optional>

#include "platform/terminal/screen.h"

namespace zp {

std::filesystem::path screenSnapshotPath(const std::filesystem::path& blockPath);  // blockPath + ".screen"
// Cells, cursor and print colours; written beside it and renamed into place.
void writeScreenSnapshot(const std::filesystem::path& path, const Screen& screen);
// Nothing when there is no snapshot; a damaged one is a std::runtime_error.
std::optional<Screen> readScreenSnapshot(const std::filesystem::path& path);

// With this variable naming a file, a program writes its screen there as a
// snapshot whenever it is about to wait for a key and the screen has changed
// since: what the operator sees at each wait, for pictures of the screens.
inline constexpr const char* kScreenPictureVariable = "ZP_SCREEN_PICTURE";

}  // namespace zp
