#include "system_options/employee_files.h"

#include <algorithm>
#include <cmath>

#include "library/encoding.h"
#include "library/text.h"
#include "platform/core/errors.h"
#include "platform/files/whole_file.h"
#include "store_files/layouts.h"
#include "system_options/layouts.h"

namespace zp::systemOptions {

ReadOnlyRecords::ReadOnlyRecords(const std::filesystem::path& path, int recordLength) {
    try {
        file_.emplace(path, recordLength, OpenMode::readOnly);
    } catch (const RuntimeError& error) {
        // No file: no records, and none made.
        if (error.number != errnum::fileNotFound || !isMissing(path)) throw;
    }
}

long ReadOnlyRecords::wholeRecords() const {
    return file_ ? static_cast<long>(file_->lengthBytes() / static_cast<std::uint64_t>(file_->recordLength())) : 0;
}

std::optional<Bytes> ReadOnlyRecords::read(long recordNumber) const {
    if (recordNumber < 1 || recordNumber > wholeRecords()) return std::nullopt;
    return file_->read(recordNumber);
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
