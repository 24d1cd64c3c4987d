#pragma once
// The screen a program leaves for the next one travels beside the common
// block, so that the next program takes over the picture as it was.

#include <filesystem>
#include <optional>

#include "platform/screen.h"

namespace zp {

std::filesystem::path screenSnapshotPath(const std::filesystem::path& blockPath);  // blockPath + ".screen"
// Cells, cursor and print colours; written beside it and renamed into place.
void writeScreenSnapshot(const std::filesystem::path& path, const Screen& screen);
// Nothing when there is no snapshot; a damaged one is a std::runtime_error.
std::optional<Screen> readScreenSnapshot(const std::filesystem::path& path);

}  // namespace zp
