#include "system_options/employee_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "library/encoding.h"
#include "library/text.h"
#include "platform/errors.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"

namespace zp::systemOptions {

namespace {

[[noreturn]] void failed(int osError, const std::string& what, const std::filesystem::path& path) {
    throw RuntimeError(errorNumberOf(osError), what + " " + path.string() + ": " + std::strerror(osError));
}

}  // namespace

ReadOnlyRecords::ReadOnlyRecords(const std::filesystem::path& path, int recordLength)
    : path_(path), recordLength_(recordLength) {
    for (;;) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) break;
        if (errno == EINTR) continue;
        if (errno == ENOENT) return;  // no file: no records, and none made
        failed(errno, "cannot open", path);
    }
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        failed(EISDIR, "cannot open", path);
    }
}

ReadOnlyRecords::~ReadOnlyRecords() {
    if (fd_ >= 0) ::close(fd_);
}

long ReadOnlyRecords::wholeRecords() const {
    if (fd_ < 0) return 0;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failed(errno, "cannot read", path_);
    return static_cast<long>(info.st_size / recordLength_);
}

std::optional<Bytes> ReadOnlyRecords::read(long recordNumber) const {
    if (recordNumber < 1 || recordNumber > wholeRecords()) return std::nullopt;
    Bytes record(static_cast<std::size_t>(recordLength_));
    const off_t start = static_cast<off_t>(recordNumber - 1) * recordLength_;
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t got = ::pread(fd_, record.data() + done, record.size() - done, start + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            failed(errno, "cannot read", path_);
        }
        if (got == 0) break;  // cut meanwhile: the rest reads as zeros
        done += static_cast<std::size_t>(got);
    }
    return record;
}

std::string employeeName(const ReadOnlyRecords& employees, long position) {
    const Field& name = employeeRecord::employeeName;
    const std::string blank(static_cast<std::size_t>(name.width), ' ');
    const std::optional<Bytes> record = employees.read(position);
    if (!record) return blank;
    const std::string text = ConstRecordView(*record).text(name);
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' ' || ch == '\0'; })) return blank;
    return text;
}

std::string twoDigitTime(const std::string& typed) {
    const double value = numericValue(typed);
    // Only the last two digits count, so a value is first brought near 0.
    const double rounded = std::isfinite(value) ? std::fmod(static_cast<double>(nearest(std::fmod(value, 1e6))), 100.0) : 0;
    const int digits = (static_cast<int>(rounded) + 100) % 100;
    return std::string{static_cast<char>('0' + digits / 10), static_cast<char>('0' + digits % 10)};
}

std::string timeFieldText(const Bytes& record, int j) {
    return ConstRecordView(record).text(
        availabilityRecord::timeField.nth(j, availabilityRecord::timeFieldStride));
}

}  // namespace zp::systemOptions
