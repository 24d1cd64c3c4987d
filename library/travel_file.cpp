#include "library/travel_file.h"

#include <sys/stat.h>

#include <stdexcept>

#include "platform/core/errors.h"
#include "platform/files/whole_file.h"

namespace zp {

namespace fs = std::filesystem;

void putWord(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes readWholeFile(const fs::path& path, std::string_view what) {
    try {
        return readRegularFile(path);
    } catch (const RuntimeError& error) {
        const std::string named = std::string(what) + " " + path.string();
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            throw RuntimeError(error.number, named + " is a directory");
        if (error.number == errnum::fileNotFound) throw RuntimeError(error.number, named + " does not exist");
        if (error.number == errnum::pathFileAccess)
            throw RuntimeError(error.number, named + " is not a regular file (a FIFO, a device or a socket)");
        throw RuntimeError(error.number, named + " cannot be read: " + error.what());
    }
}

void TravelFileReader::fail(const std::string& problem) const {
    throw std::runtime_error(std::string(what_) + " " + path_.string() + " " + problem);
}

void TravelFileReader::need(std::size_t count) const {
    if (bytes_.size() - at_ < count) fail("is truncated");
}

std::uint8_t TravelFileReader::byte() {
    need(1);
    return bytes_[at_++];
}

std::uint32_t TravelFileReader::word() {
    need(4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 4;
    return value;
}

std::string TravelFileReader::text(std::size_t length) {
    need(length);
    std::string value(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
    at_ += length;
    return value;
}

void TravelFileReader::expectMark(std::string_view mark) {
    if (bytes_.size() < mark.size() || text(mark.size()) != mark)
        fail("is not a " + std::string(what_) + " (its first bytes are not \"" + std::string(mark) + "\")");
}

void TravelFileReader::expectEnd() const {
    if (at_ != bytes_.size()) fail("has " + std::to_string(bytes_.size() - at_) + " bytes after its end");
}

}  // namespace zp
