#pragma once
// A file taken whole: whether it is there, its length, all its bytes, its
// removal.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/files/bytes.h"
#include "platform/files/checked_open.h"

namespace zp {

// True when nothing at all is at the name, not even a link.
bool isMissing(const std::filesystem::path& path);
// True for anything but a directory (links followed).
bool fileExists(const std::filesystem::path& path);
std::uint64_t fileLength(const std::filesystem::path& path);
void deleteFile(const std::filesystem::path& path);

// The whole of a file that is only read (links followed): 53 when missing,
// 75 for anything but a regular file, which is never waited on. A file
// longer than `largest` (kLargestWholeFile unless given) is not read: 57.
Bytes readRegularFile(const std::filesystem::path& path);
Bytes readRegularFile(const std::filesystem::path& path, std::uint64_t largest);
// The same, nothing when the file is missing.
std::optional<Bytes> readRegularFileIfPresent(const std::filesystem::path& path);
std::optional<Bytes> readRegularFileIfPresent(const std::filesystem::path& path, std::uint64_t largest);
// The whole of a file that is read to be written again whole: nothing when
// missing; a symbolic link in its place, even one that leads nowhere, is
// refused (75) as the rewrite would refuse it, and so is anything but a
// regular file; longer than `largest` is 57.
std::optional<Bytes> readFileToRewrite(const std::filesystem::path& path, std::uint64_t largest = kLargestWholeFile);

}  // namespace zp
