#pragma once
// The record files of the system options program that only it lays out:
// the printer code file ZPD111 and the modem setup file ZPDCOMM.CMD. Each
// record's fields are constants in a namespace of their own; `layout` lists
// them in record order for tools that walk a record. Bytes no program of this
// system interprets are named reserved and written back as read.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store_files/layouts.h"

namespace zp::systemOptions {

// ZPD111, in the directory the program runs in: record 1 holds the printer
// codes. Each code byte is any value 0-255.
namespace printerCodeRecord {
inline constexpr DataFile file{"ZPD111", FileHome::startDirectory, false, owner::systemOptions};
inline constexpr int recordLength = 256;
inline constexpr Field compressedOn{"compressedOn", 1, 3, Encoding::raw};    // to compressed print
inline constexpr Field compressedOff{"compressedOff", 4, 3, Encoding::raw};  // back to normal print
inline constexpr Field reserved7{"reserved7", 7, 34, Encoding::raw};
inline constexpr Field secondGroup{"secondGroup", 41, 6, Encoding::raw};     // handed on after the first group
inline constexpr Field reserved47{"reserved47", 47, 210, Encoding::raw};

inline const Layout layout{"PrinterCodeRecord", recordLength,
                           {compressedOn, compressedOff, reserved7, secondGroup, reserved47}};
}  // namespace printerCodeRecord

// ZPDCOMM.CMD, in the data directory: record 1 holds the modem setup. Every
// field is text as typed; the suite's communications programs read the
// password from here, so it is kept as typed.
namespace modemSetupRecord {
inline constexpr DataFile file{"ZPDCOMM.CMD", FileHome::dataDirectory, false, owner::systemOptions};
inline constexpr int recordLength = 20;
inline constexpr Field modemPort{"modemPort", 1, 1, Encoding::text};
inline constexpr Field modemSpeed{"modemSpeed", 2, 4, Encoding::text};
inline constexpr Field communicationsPassword{"communicationsPassword", 6, 8, Encoding::text};
inline constexpr Field waitTime{"waitTime", 14, 5, Encoding::text};  // hh:mm, 24-hour
inline constexpr Field reserved19{"reserved19", 19, 2, Encoding::raw};

inline const Layout layout{"ModemSetupRecord", recordLength,
                           {modemPort, modemSpeed, communicationsPassword, waitTime, reserved19},
                           {.blankTextFields = true}};
}  // namespace modemSetupRecord

// What stands for the communications password wherever it is shown: eight
// characters 254 (a small filled square), whatever the password holds.
inline const std::string kPasswordMask(8, '\xFE');

}  // namespace zp::systemOptions
