#pragma once
// The record files of the system options program that only it lays out:
// the printer code file ZPD111, the modem setup file ZPDCOMM.CMD, a store's
// hourly figures ZPDHOUR. and its employee availability ZPD500. Each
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

// printerCodes of the common block: the two compressed print groups, then
// the second group.
inline std::string commonBlockCodes(std::span<const std::uint8_t> record) {
    std::string text;
    for (const Field& field : {compressedOn, compressedOff, secondGroup}) {
        const auto bytes = record.subspan(static_cast<std::size_t>(field.first - 1), static_cast<std::size_t>(field.width));
        text.append(bytes.begin(), bytes.end());
    }
    return text;
}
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
                           {.blankTextFields = true},
                           {communicationsPassword.name}};
}  // namespace modemSetupRecord

// ZPDHOUR. + store, in the data directory: record h (1-24) holds the figures
// of hour h. The bytes between the figures belong to other programs of the
// suite and are written back as read.
namespace hourlyFiguresRecord {
inline constexpr DataFile file{"ZPDHOUR.", FileHome::dataDirectory, true, owner::systemOptions};
inline constexpr int recordLength = 24;
inline constexpr int hourCount = 24;
inline constexpr Field sales{"sales", 1, 4, Encoding::single};
inline constexpr Field transactions{"transactions", 5, 4, Encoding::single};
inline constexpr Field reserved9{"reserved9", 9, 4, Encoding::raw};
inline constexpr Field labourDollars{"labourDollars", 13, 4, Encoding::single};
inline constexpr Field labourHours{"labourHours", 17, 4, Encoding::single};
inline constexpr Field reserved21{"reserved21", 21, 4, Encoding::raw};

// An hour not yet written holds zeros.
inline const Layout layout{"HourlyFiguresRecord", recordLength,
                           {sales, transactions, reserved9, labourDollars, labourHours, reserved21}};
}  // namespace hourlyFiguresRecord

// ZPD500. + store, in the data directory: record r holds the availability of
// the employee with position number r (record r of the employee file). The
// 28 time fields are seven days, Friday to Thursday, of four fields each:
// hour in, minute in, hour out, minute out, two digits each.
namespace availabilityRecord {
inline constexpr DataFile file{"ZPD500.", FileHome::dataDirectory, true, owner::systemOptions};
inline constexpr int recordLength = 160;
inline constexpr int timeFieldCount = 28;
inline constexpr int timeFieldStride = 2;
inline constexpr int fieldsPerDay = 4;
inline constexpr Field timeField{"timeField", 1, 2, Encoding::text};  // field j: timeField.nth(j, 2)
inline constexpr Field reserved57{"reserved57", 57, 104, Encoding::raw};

// A new record holds "00" in every time field and blanks behind them.
inline const Layout layout{"AvailabilityRecord", recordLength,
                           fieldTable({{timeField, timeFieldCount, timeFieldStride}, reserved57}),
                           {.blankBytes = recordLength, .textFieldStart = "00"}};
}  // namespace availabilityRecord

// What stands for the communications password wherever it is shown: eight
// characters 254 (a small filled square), whatever the password holds.
inline const std::string kPasswordMask(8, '\xFE');

}  // namespace zp::systemOptions
