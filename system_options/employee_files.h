#pragma once
// The two files of a store's employee availability, as the availability
// screen and its report read them: the availability file ZPD500. and the
// employee file ZPDPAY., which programs outside this system keep and this
// one only reads. Record r of both belongs to the employee with position
// number r; counts are of whole records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/bytes.h"
#include "platform/files/record_file.h"

namespace zp::systemOptions {

// A record file this program only reads: opened read-only and never
// created. A missing file holds no records.
class ReadOnlyRecords {
public:
    ReadOnlyRecords(const std::filesystem::path& path, int recordLength);

    bool exists() const { return file_.has_value(); }
    // The whole records the file holds now; a cut last record is not one.
    long wholeRecords() const;
    // Record r (from 1) of the whole records; none beyond them.
    std::optional<Bytes> read(long recordNumber) const;

private:
    std::optional<RecordFile> file_;
};

// The employee name of position r: the 26 characters of its record. A
// position beyond the file's whole records, or a name of only zero bytes and
// blanks, is 26 blanks.
std::string employeeName(const ReadOnlyRecords& employees, long position);

// The two-digit text a typed time is stored as: its numeric value rounded to
// a whole number, then its last two digits, with a leading zero ("7" is
// "07") and counted round from 100 below zero ("-5" is "95").
std::string twoDigitTime(const std::string& typed);

// Time field j (1-28) of an availability record, its two characters.
std::string timeFieldText(const Bytes& record, int j);

}  // namespace zp::systemOptions
