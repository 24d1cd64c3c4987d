#pragma once
// Record layouts of the files the file reset program clears: the two
// ring-out financial files and the projection history file of a store. The
// suite's polling programs write them; the reset zeroes them.

#include "store_files/layouts.h"

namespace zp {

// ZPDRING. + store: one record per day of month; records 1-31 are the days of
// the current period, 32-62 those of the previous period.
namespace ringOutRecord {
inline constexpr DataFile file{"ZPDRING.", FileHome::dataDirectory, true, owner::outside};
inline constexpr int recordLength = 256;
inline constexpr Field total{"total", 1, 8, Encoding::mbfDouble};
inline constexpr int totalCount = 31;
inline constexpr int totalStride = 8;
inline constexpr Field filler{"filler", 249, 2, Encoding::text};
inline constexpr Field dayStamp{"dayStamp", 251, 6, Encoding::text};  // MMDDYY of the day the record stands for

inline const Layout layout{"RingOutRecord", recordLength,
                           fieldTable({{total, totalCount, totalStride}, filler, dayStamp})};
}  // namespace ringOutRecord

// ZPDRING2. + store: the second ring-out financial file, same days.
namespace ringOut2Record {
inline constexpr DataFile file{"ZPDRING2.", FileHome::dataDirectory, true, owner::outside};
inline constexpr int recordLength = 180;
inline constexpr Field doubleTotal{"doubleTotal", 1, 8, Encoding::mbfDouble};
inline constexpr int doubleTotalCount = 5;
inline constexpr int doubleTotalStride = 8;
inline constexpr Field singleTotal{"singleTotal", 41, 4, Encoding::single};
inline constexpr int singleTotalCount = 35;
inline constexpr int singleTotalStride = 4;

inline const Layout layout{"RingOut2Record", recordLength,
                           fieldTable({{doubleTotal, doubleTotalCount, doubleTotalStride},
                                       {singleTotal, singleTotalCount, singleTotalStride}})};
}  // namespace ringOut2Record

// ZPDAYSTK. + store: projection history, 24 value and count pairs a record.
namespace projectionHistoryRecord {
inline constexpr DataFile file{"ZPDAYSTK.", FileHome::dataDirectory, true, owner::outside};
inline constexpr int recordLength = 256;
inline constexpr int pairCount = 24;
inline constexpr int stride = 6;
inline constexpr Field value{"value", 1, 4, Encoding::single};
inline constexpr Field count{"count", 5, 2, Encoding::integer};
inline constexpr Field reserved145{"reserved145", 145, 112, Encoding::raw};

inline const Layout layout{"ProjectionHistoryRecord", recordLength,
                           fieldTable({{{value, count}, pairCount, stride}, reserved145})};
}  // namespace projectionHistoryRecord

}  // namespace zp
