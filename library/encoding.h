#pragma once
// Field encodings of the record files, and record layouts declared as tables
// of fields. A layout only locates bytes; RecordView turns them into values.
// Bytes that no field of a layout names stay exactly as they were read.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

// Microsoft Binary Format numbers <-> IEEE. Exact for every value the other
// encoding can hold; round to nearest otherwise. A value beyond MBF's range
// throws RuntimeError 6 (overflow); IEEE zero, denormals and values below
// MBF's smallest become MBF zero.
std::array<std::uint8_t, 4> mbfSingleFromFloat(float value);
// A double narrowed to a single's 24-bit mantissa (nearest, ties to even),
// as storing it in a single-precision field does.
std::array<std::uint8_t, 4> mbfSingleFromDouble(double value);
float floatFromMbfSingle(std::span<const std::uint8_t, 4> bytes);
std::array<std::uint8_t, 8> mbfDoubleFromDouble(double value);
double doubleFromMbfDouble(std::span<const std::uint8_t, 8> bytes);

enum class Encoding {
    text,      // fixed width, left-justified, blank-padded, cut when longer
    single,    // 4-byte MBF single
    mbfDouble, // 8-byte MBF double
    integer,   // 2-byte signed little-endian
    codeByte,  // one byte holding a small number as its character code
    raw,       // bytes as they stand
};

struct Field {
    std::string_view name;
    int first;   // byte position, from 1
    int width;
    Encoding encoding;

    // The i-th (from 1) of a run of equal fields `stride` bytes apart.
    constexpr Field nth(int i, int stride) const {
        return Field{name, first + (i - 1) * stride, width, encoding};
    }
};

// A run of `count` equal groups of fields `stride` bytes apart; the group's
// fields are given as they lie in the first group.
struct FieldRun {
    std::vector<Field> group;
    int count = 1;
    int stride = 0;
    FieldRun(Field field) : group{field} {}  // NOLINT: a single field is a run of one
    FieldRun(Field field, int count, int stride) : group{field}, count(count), stride(stride) {}
    FieldRun(std::initializer_list<Field> group, int count, int stride) : group(group), count(count), stride(stride) {}
};

// The fields of a layout table, runs expanded group by group, in the order given.
std::vector<Field> fieldTable(std::initializer_list<FieldRun> runs);

// How a record starts that no one has written yet: bytes 1 to blankBytes
// blank, with blankTextFields every text field blank too, every other byte 0;
// with textFieldStart every text field holds that text instead ("00" in a
// two-digit field).
struct NewRecord {
    int blankBytes = 0;
    bool blankTextFields = false;
    std::string_view textFieldStart{};
};

struct Layout {
    std::string_view name;
    int recordLength;
    std::vector<Field> fields;
    NewRecord start{};
    // Fields that hold a secret (a password): never shown, dumped or
    // journaled as they are.
    std::vector<std::string_view> secretFields{};

    bool isSecret(const Field& field) const;

    // Names a field of the layout; throws std::logic_error for an unknown name.
    const Field& operator[](std::string_view fieldName) const;
    // The bytes of a record as it starts.
    std::vector<std::uint8_t> newRecord() const;
};

// Where a data file lies: in the data directory (dataPath + name), or in the
// directory the suite runs in, with no prefix.
enum class FileHome { dataDirectory, startDirectory };

// A file of the suite by name, declared once beside its layout. A per-store
// file's name is followed by the three-digit store number.
struct DataFile {
    std::string_view name;   // "ZPD050", or "ZPDMISC." before the store number
    FileHome home;
    bool perStore;
    std::string_view owner;  // the program that lays the file out and keeps it
    // The longest file of this name a reader takes whole (see readerBound);
    // a longer one is refused. 0: the file layer's own bound.
    std::uint64_t largest = 0;
};

// The bound of a file whose layout holds `holds` bytes: a file is refused
// only when it is far larger than that (sixteen times), so that the bytes
// other programs keep behind what the layout holds are still taken.
constexpr std::uint64_t readerBound(std::uint64_t holds) { return 16 * holds; }

// Reads and writes fields of one record's bytes. A field must lie inside the
// bytes and have its encoding's width (single 4, mbfDouble 8, integer 2,
// codeByte 1); anything else is a fault in the layout and throws
// std::logic_error, as does asking a text or raw field for a number.
class RecordView {
public:
    explicit RecordView(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    // The field's bytes as they stand, blanks included.
    std::string text(const Field& field) const;
    // Left-justified, padded with blanks or cut to the field's width.
    void setText(const Field& field, std::string_view value);
    double number(const Field& field) const;            // single, mbfDouble, integer, codeByte
    // A single is rounded to its 24-bit mantissa; an integer or code byte to
    // the nearest whole number, an exact half away from zero. A value the
    // field cannot hold throws RuntimeError 6 (overflow) and leaves the bytes
    // as they were.
    void setNumber(const Field& field, double value);
    std::span<std::uint8_t> raw(const Field& field) const;

private:
    std::span<std::uint8_t> bytes_;
};

class ConstRecordView {
public:
    explicit ConstRecordView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::string text(const Field& field) const;
    double number(const Field& field) const;
    std::span<const std::uint8_t> raw(const Field& field) const;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace zp
