#pragma once
// The file reset program ZP0150: function 1 clears a store's two ring-out
// financial files and stamps into the first one the days of the current and
// previous accounting periods; function 2 clears its projection history.
// Each asks for confirmation first and ends in the main menu. A reset reads
// everything it needs first and then replaces its files whole: it changes
// all of them or none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/context.h"
#include "library/startup.h"
#include "platform/files/bytes.h"

namespace zp::fileReset {

HandOver run(ProgramContext& ctx);

// The two resets, after the function dispatch.
HandOver resetRingOut(ProgramContext& ctx);
HandOver resetProjectionHistory(ProgramContext& ctx);

// ---- Day stamping of the ring-out file

// A two-digit year of the period calendar read with a century window:
// 80-99 are 1980-1999, 00-79 are 2000-2079.
long fullYear(long twoDigitYear);

struct DayStamp {
    long recordNumber;   // 1-62
    std::string stamp;   // MMDDYY
    friend bool operator==(const DayStamp&, const DayStamp&) = default;
};

// What the stamping writes, in the order it writes it: from the last day of
// today's month back to the start of the previous period. Where two days
// share a record the earlier day comes later and so stays. `problem` says
// why nothing can be stamped (a period number outside 1-13, no calendar
// record, a date the calendar does not hold, more than 62 days); it is
// empty when the plan is good, also when it is empty because today lies
// before the previous period.
struct StampPlan {
    std::vector<DayStamp> stamps;
    std::string problem;
};

// `calendar` is record 1 of ZPD006 (none when the file holds no record),
// `today` the clock's date, MM-DD-YYYY.
StampPlan planDayStamps(double periodNumber, const std::optional<Bytes>& calendar, std::string_view today);

// Stamps the days into the bytes of a ZPDRING. file (62 records at least),
// reading the period number from ZPD010 and the calendar from ZPD006.
// Returns the problem that kept it from stamping, empty when it did its work.
std::string stampRingOutDays(ProgramContext& ctx, Bytes& ringOut);

}  // namespace zp::fileReset
