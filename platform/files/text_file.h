#pragma once
// Sequential text files of CR LF lines.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zp::text_file {

// The lines without their CR LF (a lone LF also ends a line). A DOS
// end-of-file byte (Ctrl-Z, 26) ends the text: nothing after it is read.
// Throws 53 when missing, 57 when the file is longer than `largest`
// (kLargestWholeFile unless given).
std::vector<std::string> readLines(const std::filesystem::path& path);
std::vector<std::string> readLines(const std::filesystem::path& path, std::uint64_t largest);
// The same lines from a file's bytes.
std::vector<std::string> linesOf(std::span<const std::uint8_t> bytes);
// The DOS end-of-file byte.
inline constexpr std::uint8_t kEndOfText = 26;
// Writes the whole file beside it and renames it into place.
void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Appends one line and its CR LF, creating the file when missing; a link or
// anything but a regular file in its place is refused (75).
void appendLine(const std::filesystem::path& path, std::string_view line);

}  // namespace zp::text_file
