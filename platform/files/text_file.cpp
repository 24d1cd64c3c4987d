#include "platform/files/text_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files/checked_open.h"
#include "platform/files/disk_steps.h"
#include "platform/files/rewrite.h"
#include "platform/files/whole_file.h"

namespace zp::text_file {

namespace fs = std::filesystem;

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<std::string> readLines(const fs::path& path) { return linesOf(readRegularFile(path)); }

std::vector<std::string> readLines(const fs::path& path, std::uint64_t largest) {
    return linesOf(readRegularFile(path, largest));
}

std::vector<std::string> linesOf(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t byte : bytes) {
        // Files written on DOS may end with Ctrl-Z.
        if (byte == kEndOfText) break;
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

void writeLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::string text = joinLines(lines);
    writeFileAtomically(path, bytesOf(text));
}

void appendLine(const fs::path& path, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    FileDescriptor fd(openDataFile(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666, "cannot open"));
    writeAll(fd.get(), bytesOf(text), path);
    if (fd.close() != 0 && errno != EINTR) throwOsError(errno, "cannot close", path);
}

}  // namespace zp::text_file
