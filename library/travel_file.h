#pragma once
// The small binary files that travel between the programs of one run (the
// common block and the screen snapshot): a mark, then words of four bytes,
// little-endian, and texts. Writing is by putWord onto a byte buffer;
// reading checks every field and reports a damaged file as a
// std::runtime_error that names it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/bytes.h"

namespace zp {

void putWord(Bytes& out, std::uint32_t value);

// The whole file; a missing or unreadable one, or anything but a regular file
// (never waited on), is a RuntimeError naming `what` and the path.
Bytes readWholeFile(const std::filesystem::path& path, std::string_view what);

// Reads the fields of a file in order; every shortfall is reported as a
// truncated file.
class TravelFileReader {
public:
    TravelFileReader(const Bytes& bytes, const std::filesystem::path& path, std::string_view what)
        : bytes_(bytes), path_(path), what_(what) {}

    [[noreturn]] void fail(const std::string& problem) const;
    std::uint8_t byte();
    std::uint32_t word();
    std::string text(std::size_t length);
    // The file's first bytes must be `mark`.
    void expectMark(std::string_view mark);
    // Nothing may follow the last field.
    void expectEnd() const;

private:
    void need(std::size_t count) const;

    const Bytes& bytes_;
    const std::filesystem::path& path_;
    std::string_view what_;
    std::size_t at_ = 0;
};

}  // namespace zp
