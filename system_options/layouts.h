#pragma once
// The record files of the system options program that only it lays out:
// the printer code file ZPD111 and the modem setup file ZPDCOMM.CMD. Each
// record is declared once as a table of fields; bytes no program of this
// system interprets are named reserved and written back as read.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/encoding.h"

namespace zp::systemOptions {

// ZPD111, in the directory the program runs in: 256-byte records, record 1
// the printer codes. Each code byte is any value 0-255.
namespace printerCodeField {
inline constexpr Field compressedOn{"compressedOn", 1, 3, Encoding::raw};    // to compressed print
inline constexpr Field compressedOff{"compressedOff", 4, 3, Encoding::raw};  // back to normal print
inline constexpr Field reserved1{"reserved1", 7, 34, Encoding::raw};
inline constexpr Field secondGroup{"secondGroup", 41, 6, Encoding::raw};     // handed on after the first group
inline constexpr Field reserved2{"reserved2", 47, 210, Encoding::raw};
}  // namespace printerCodeField

inline constexpr int kPrinterCodeRecordLength = 256;
const Layout& printerCodeRecordLayout();

// ZPDCOMM.CMD, in the data directory: 20-byte records, record 1 the modem
// setup. Every field is text as typed; the suite's communications programs
// read the password from here, so it is kept as typed.
namespace modemSetupField {
inline constexpr Field modemPort{"modemPort", 1, 1, Encoding::text};
inline constexpr Field modemSpeed{"modemSpeed", 2, 4, Encoding::text};
inline constexpr Field communicationsPassword{"communicationsPassword", 6, 8, Encoding::text};
inline constexpr Field waitTime{"waitTime", 14, 5, Encoding::text};  // hh:mm, 24-hour
inline constexpr Field reserved{"reserved", 19, 2, Encoding::raw};
}  // namespace modemSetupField

inline constexpr int kModemSetupRecordLength = 20;
const Layout& modemSetupRecordLayout();

// What stands for the communications password wherever it is shown: eight
// characters 254 (a small filled square), whatever the password holds.
inline const std::string kPasswordMask(8, '\xFE');

// Fields whose contents are never shown or logged.
bool isSecretField(const Field& field);

struct ShownField {
    std::string_view name;
    std::string value;
    friend bool operator==(const ShownField&, const ShownField&) = default;
};

// A ZPDCOMM.CMD record as it may be shown, field by field in layout order:
// text fields as stored (code page 437), reserved bytes as lower-case hex
// digits, the password as kPasswordMask. A short record reads as if padded
// with zero bytes.
std::vector<ShownField> modemSetupForDisplay(std::span<const std::uint8_t> record);

}  // namespace zp::systemOptions
