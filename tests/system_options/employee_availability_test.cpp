// The employee availability screen (function 1) and its printed report
// (function 2) of the system options program: the availability file grown
// to the employees' count, paging and search, the update of the 28 time
// fields with the two-digit rule, and the report's bytes page by page, with
// a printer that is not ready at first.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library/errhand.h"
#include "library/text.h"
#include "platform/printing/spool_printer.h"
#include "system_options/system_options.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::TimedWaitKeyboard;

using testing::fileBytes;
using testing::fileText;
using testing::putFile;

// Runs functions 1 and 2 of the system options program whole, through systemOptions::run, with
// keys queued beforehand, and checks the bytes of the files, the text on the screen and the output
// of the printer afterwards. The builders below make employee and availability records, and
// detailLine and heading make the report text that is expected. AvailabilityRun holds one run with
// its own directory; ReportRun adds the printer codes to it. Files and block texts must be in
// place before the run, because the call comes back only when the program leaves. What happens in
// between is caught by the keyboard's beforeKey hook.
constexpr int kEmployeeLength = 256;
constexpr int kAvailabilityLength = 160;

// An employee record: the name, then bytes of the outside programs.
Bytes employee(const std::string& name) {
    // The filler behind the 26 name characters is neither blank nor zero, so a name read past its
    // field would show. An empty name gives 26 blanks; the tests that want zero bytes overwrite
    // them afterwards.
    Bytes record(kEmployeeLength, 0x11);
    std::string padded = (name + std::string(26, ' ')).substr(0, 26);
    std::copy(padded.begin(), padded.end(), record.begin());
    return record;
}

// An availability record with these 28 time fields (one text of 56
// characters), and bytes behind them that tell their place.
Bytes availability(const std::string& times) {
    Bytes record(kAvailabilityLength);
    // With 160 bytes the modulus never wraps: the values run from 40 to 199, each one once. A byte
    // that a save shifted or lost behind the times therefore shows in the comparison.
    for (int i = 0; i < kAvailabilityLength; ++i) record[i] = static_cast<std::uint8_t>(i % 200 + 40);
    // The length comes from the text and not from the record, so the text must be 56 characters to
    // fill the fields exactly; a shorter one would leave pattern bytes inside them.
    std::copy(times.begin(), times.end(), record.begin());
    return record;
}

// Seven days from Friday to Thursday with four two-digit fields each (hour and minute in, hour and
// minute out) make 28 fields, or 56 characters.
const std::string kAllZero(56, '0');
// Friday 08:00-16:30, every other day 09:15-17:45.
const std::string kWeek = "08001630" + std::string("09151745") + "09151745" + "09151745" + "09151745" + "09151745" +
                          "09151745";

Bytes joined(const std::vector<Bytes>& records) {
    Bytes file;
    for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
    return file;
}

struct AvailabilityRun : testing::ProgramFixture {
    // The store number is also the extension of both data files below, so a test that changes it
    // must expect other file names.
    AvailabilityRun() {
        block.setText(slot::storeNumber, "001");
        block.setText(slot::storeTitle, "001 Main Street");
    }
    std::filesystem::path employees() const { return directory.path() / "ZPDPAY.001"; }
    std::filesystem::path availabilityFile() const { return directory.path() / "ZPD500.001"; }

    void putEmployees(const std::vector<std::string>& names) {
        std::vector<Bytes> records;
        for (const std::string& name : names) records.push_back(employee(name));
        putFile(employees(), joined(records));
    }

    // The function with these keys: "F1", "Enter", "Back", "Esc" by name,
    // anything else typed a character at a time.
    HandOver run(float function, const std::vector<std::string>& inputs) {
        // Keys are queued in full before the program starts. A later call on the same object would
        // add to whatever is still waiting.
        for (const std::string& input : inputs) testing::pressInput(keyboard, input);
        block.setNumber(slot::functionCode, function);
        const HandOver handOver = systemOptions::run(ctx);
        // A key left over means that the program left earlier than the test supposes, for instance
        // because a field was already full and needed no Enter.
        EXPECT_EQ(keyboard.remaining(), 0u) << "keys left over";
        return handOver;
    }
    HandOver mainMenu() const { return HandOver{HandOver::Kind::handOver, directory.prefix() + "ZP0000"}; }

    // An availability file of `count` records with these times.
    void putTimes(const std::string& times, int count = 1) {
        putFile(availabilityFile(), joined(std::vector<Bytes>(static_cast<std::size_t>(count), availability(times))));
    }
    // The position number the screen shows.
    std::string position() const { return trimRight(screen.text(3, 13, 6)); }

    // Being a member of the derived struct, it is built after the fixture's directory and
    // destroyed before it, so the path it was given is valid for its whole life.
    testing::CurrentDirectory cwd{directory.path()};
};

// For tests with a single run. The tests with a table of cases use plain TEST and make an
// AvailabilityRun inside the loop, so that no file, key or beep carries over from one case to the
// next.
class AvailabilityTest : public ::testing::Test, public AvailabilityRun {};

// ---- The screen

TEST_F(AvailabilityTest, TheFileGrowsToTheEmployeesCountBeforeTheFirstDisplay) {
    // Twelve employees against ten availability records: two records must be added.
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("EMPLOYEE " + std::to_string(i));
    putEmployees(names);
    std::vector<Bytes> records;
    for (int i = 0; i < 10; ++i) records.push_back(availability(kWeek));
    const Bytes before = joined(records);
    putFile(availabilityFile(), before);

    Bytes whenShown;
    Screen shown;
    // The hook runs at every key, but the test for an empty copy keeps only the first picture.
    // That works because the file already holds ten records and so is never read as empty here.
    keyboard.beforeKey = [&](const Key&) {
        if (whenShown.empty()) {
            whenShown = fileBytes(availabilityFile());
            shown = screen;
        }
    };
    EXPECT_EQ(run(1, {"F1"}), mainMenu());

    // An added record has 56 zero digits and then 104 blanks, unlike the patterned records before
    // it, which must stay as they were.
    Bytes fresh(kAvailabilityLength, ' ');
    std::fill_n(fresh.begin(), 56, '0');
    Bytes expected = before;
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), fresh.begin(), fresh.end());
    // The copy taken at the first key already has the full length, which proves that the growth
    // comes before the display and not at the exit. The next check shows that leaving changes
    // nothing more.
    EXPECT_EQ(whenShown, expected);
    EXPECT_EQ(fileBytes(availabilityFile()), expected);
    EXPECT_EQ(fileBytes(employees()), joined([&] {
                  std::vector<Bytes> e;
                  for (const std::string& n : names) e.push_back(employee(n));
                  return e;
              }())) << "the employee file is only read";

    // rowText and attrAt read the fixture's screen, so the picture kept at the first key is put
    // back before the layout is checked.
    screen = shown;
    EXPECT_EQ(rowText(1), trimRight(centreTitle("EMPLOYEE AVAILABILITY  001 Main Street")));
    EXPECT_EQ(attrAt(1, 30), kHighlight);
    // The text before the gap is 13 characters here and 21 in the next row. With 30 and 22 blanks
    // behind them both headings start in column 44.
    EXPECT_EQ(rowText(3), "Position#:  1" + std::string(30, ' ') + "Time In  Time Out");
    EXPECT_EQ(rowText(4), "Employee : EMPLOYEE 1" + std::string(22, ' ') + "-------  --------");
    // Each day has its own row, from FRI in row 5 to THU in row 11, with the hour in starting at
    // column 46. Later tests read single fields by these places.
    EXPECT_EQ(rowText(5), std::string(39, ' ') + "FRI   08:00     16:30");
    EXPECT_EQ(rowText(11), std::string(39, ' ') + "THU   09:15     17:45");
    EXPECT_EQ(rowText(18), "Enter [U]=update, [N]=next, [P]=previous, [S]=search  [F1]=exit :");
}

TEST(Availability, PagingAndSearchStopAtTheEndsWithABeep) {
    struct Case {
        std::vector<std::string> keys;  // before the F1 that leaves
        std::string position;           // shown at the end
        int beeps;
    };
    // There are three employees, so the positions run from 1 to 3. An entry of three characters
    // fills the search field and takes no Enter: 2.5 goes to 3 without a beep, while 3E1 is 30,
    // beyond the end, and stops at 3 with one. Entries below 1, letters and an empty entry stop at
    // 1 with a beep.
    const Case cases[] = {
        {{"P"}, "1", 1},
        {{"N", "N", "N"}, "3", 1},
        {{"n", "p"}, "1", 0},
        {{"S", "2", "Enter"}, "2", 0},
        {{"S", "9", "Enter"}, "3", 1},
        {{"S", "0", "Enter"}, "1", 1},
        {{"S", "-4", "Enter"}, "1", 1},
        {{"S", "A", "Enter"}, "1", 1},
        {{"S", "Enter"}, "1", 1},
        {{"s", "1.6"}, "2", 0},           // whole records only: the nearest one
        {{"S", "2.5"}, "3", 0},
        {{"S", "3E1"}, "3", 1},
        {{"N", "S", "F1"}, "2", 0},   // the exit key cancels the search
        {{"X", "Enter", "N"}, "2", 0},  // anything else: the command again
    };
    for (const Case& c : cases) {
        AvailabilityRun program;
        std::string trace;
        for (const std::string& key : c.keys) trace += key + " ";
        SCOPED_TRACE(trace);
        // No availability file is put here, so the three positions come from the employees' count
        // alone.
        program.putEmployees({"ANN", "BOB", "CAROL"});
        std::vector<std::string> keys = c.keys;
        // Where a case ends with an F1 of its own, that one only cancels the search, and this one
        // leaves the screen.
        keys.push_back("F1");
        EXPECT_EQ(program.run(1, keys), program.mainMenu());
        EXPECT_EQ(program.position(), c.position);
        EXPECT_EQ(program.speaker.beeps(), c.beeps);
        EXPECT_EQ(program.rowText(17), "") << "the search prompt is wiped";
    }
}

TEST_F(AvailabilityTest, PositionsBeyondTheEmployeeFileShowABlankName) {
    putEmployees({"ANN"});
    // A cut employee record is no record; a name of zero bytes is blank.
    Bytes file = employee("ANN");
    Bytes zeroName = employee("");
    std::fill_n(zeroName.begin(), 26, 0);
    file.insert(file.end(), zeroName.begin(), zeroName.end());
    // These 100 bytes are less than a record of 256, so the employee file holds two employees, and
    // position 3 must not show the Z characters as a name.
    file.insert(file.end(), 100, 'Z');
    putFile(employees(), file);
    // Three availability records against two employees let N reach a position that has no
    // employee.
    putFile(availabilityFile(), joined({availability(kWeek), availability(kWeek), availability(kWeek)}));
    std::vector<std::string> names;
    // The name field is noted at each key, so the three keys give the names of positions 1, 2 and
    // 3 in turn.
    keyboard.beforeKey = [&](const Key&) { names.push_back(screen.text(4, 12, 26)); };
    run(1, {"N", "N", "F1"});
    EXPECT_EQ(names, (std::vector<std::string>{"ANN" + std::string(23, ' '), std::string(26, ' '), std::string(26, ' ')}));
}

TEST(Availability, ATypedTimeIsStoredAsTwoDigits) {
    struct Case {
        std::string typed;
        std::string stored;
    };
    // A negative entry counts back from a hundred: -5 is stored as 95 and -9 as 91. A fraction
    // goes to the nearest whole number, .6 to 01 and .4 to 00, and an entry without a number gives
    // 00. Nothing is held to the clock: 75 minutes stay 75.
    const Case cases[] = {
        {"7", "07"}, {"-5", "95"}, {"99", "99"}, {"75", "75"}, {"0", "00"}, {"A", "00"},
        {"1.", "01"}, {".6", "01"}, {".4", "00"}, {"9E", "09"}, {"-.", "00"}, {"-0", "00"}, {"-9", "91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AvailabilityRun program;
        program.putEmployees({"ANN"});
        program.putTimes(kWeek);
        // The minute in of Saturday, field 6; a one-character entry needs Enter.
        std::vector<std::string> keys{"U", "Enter", "Enter", "Enter", "Enter", "Enter", c.typed};
        // Two characters fill the field and move on by themselves. An Enter after them would be
        // taken by the next field.
        if (c.typed.size() < 2) keys.push_back("Enter");
        // The first F1 ends the update and the second one leaves the screen.
        keys.push_back("F1");
        keys.push_back("F1");
        program.run(1, keys);
        Bytes expected = availability(kWeek);
        // Field 6 counted from 1 starts at byte (6 - 1) * 2 = 10. In the week used here bytes 10
        // and 11 are the 15 of Saturday's 09:15; every other byte of the file must stay the same.
        expected[10] = static_cast<std::uint8_t>(c.stored[0]);
        expected[11] = static_cast<std::uint8_t>(c.stored[1]);
        EXPECT_EQ(fileBytes(program.availabilityFile()), expected);
        // Saturday stands in row 6; its hour in takes columns 46 and 47 and the colon 48, so the
        // minutes start at 49.
        EXPECT_EQ(program.screen.text(6, 49, 2), c.stored);
    }
}

TEST(Availability, EveryWayOutOfTheUpdateWritesTheRecord) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;  // after "U"
        std::string times;              // the 28 fields afterwards
    };
    // Only Friday's hour in differs, 12 in place of 08.
    const std::string changedFirst = "12" + kWeek.substr(2);
    // A typed pair moves on to the next field. After 12 the first Back therefore returns to field
    // 1, and only the second one leaves the update. Passing the last field, by Enter or by typing,
    // ends the update as well.
    const Case cases[] = {
        {"Enter through all 28", std::vector<std::string>(28, "Enter"), kWeek},
        {"back from the first", {"Back"}, kWeek},
        {"typed, then back to the first and out", {"12", "Back", "Back"}, changedFirst},
        {"the exit key in field 2", {"12", "F1"}, changedFirst},
        {"all 28 typed", std::vector<std::string>(28, "11"), std::string(56, '1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AvailabilityRun program;
        program.putEmployees({"ANN", "BOB"});
        program.putTimes(kWeek, 2);
        // The second record is the one updated, so a save that went to the wrong position would
        // show in the first.
        std::vector<std::string> keys{"N", "U"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.push_back("F1");
        program.run(1, keys);
        EXPECT_EQ(fileBytes(program.availabilityFile()), joined({availability(kWeek), availability(c.times)}));
        // The record is shown again as saved.
        EXPECT_EQ(program.screen.text(5, 46, 15), c.times.substr(0, 2) + ":" + c.times.substr(2, 2) + "     " +
                                                     c.times.substr(4, 2) + ":" + c.times.substr(6, 2));
    }
}

TEST_F(AvailabilityTest, BothFilesEmptySaysSoAndWritesNothing) {
    putFile(employees(), Bytes(100, 'x'));  // less than one whole record
    std::string message;
    // Esc is the only key of this run, so the row noted here is the one on the screen while the
    // message waits.
    keyboard.beforeKey = [&](const Key&) { message = rowText(14); };
    EXPECT_EQ(run(1, {"Esc"}), mainMenu());
    EXPECT_NE(message.find("No employees on file for store 001"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(availabilityFile()));
    EXPECT_EQ(fileBytes(employees()), Bytes(100, 'x'));
}

TEST(Availability, WithoutAStoreOrAnEmployeeFileNothingIsMade) {
    // None of these is a number of exactly three digits. No file may be made under any of them,
    // and Esc answers the screen that comes instead.
    for (const char* store : {"XXX", "", "1", "0012"}) {
        SCOPED_TRACE(store);
        AvailabilityRun program;
        program.block.setText(slot::storeNumber, store);
        program.run(1, {"Esc"});
        EXPECT_TRUE(std::filesystem::is_empty(program.directory.path()));
    }
    // Here the store number is a proper one and only the employee file is absent. Looking for it
    // must not create it.
    AvailabilityRun program;
    program.run(1, {"Esc"});
    EXPECT_TRUE(std::filesystem::is_empty(program.directory.path())) << "no ZPDPAY. is made";
}

// ---- The report

std::string detailLine(long position, const std::string& name, const std::string& times) {
    char number[16];
    // The width of 3 is a minimum: position 1000 comes out as four characters and is not cut,
    // which the test of the wide position relies on.
    std::snprintf(number, sizeof number, "%3ld", position);
    std::string line = std::string(number) + "   " + (name + std::string(26, ' ')).substr(0, 26) + "    |";
    for (int d = 0; d < 7; ++d) {
        const std::string day = times.substr(static_cast<std::size_t>(d) * 8, 8);
        line += " " + day.substr(0, 2) + ":" + day.substr(2, 2) + "/" + day.substr(4, 2) + ":" + day.substr(6, 2);
        // The last day has one more blank before its bar, to match the 13 dashes of the last
        // column in the heading; the other columns have 12. Both lines come to 129 characters.
        line += d < 6 ? "|" : " |";
    }
    return line + "\r\n";
}

// The seven heading lines; `before` was sent on the first line before them.
std::string heading(const std::string& before, const std::string& title) {
    const std::string indent(51, ' ');
    // Codes sent on this line count as columns, though they print nothing: three bytes leave 48
    // blanks before the title and none leaves 51. The text passed in must not be longer than 51,
    // or the unsigned subtraction would wrap.
    std::string text = std::string(51 - before.size(), ' ') + title + "\r\n";
    text += indent + "            EMPLOYEE AVAILABILITY REPORT               \r\n";
    text += indent + "               STORE #001 08-15-1989\r\n";
    text += "\r\n";
    text += std::string(42, ' ') + "FRI          SAT         SUN          MON          TUE          WED          THU\r\n";
    text += "EMP. NO.  EMP. NAME                 |  IN  / OUT |  IN  / OUT |  IN  / OUT |  IN  / OUT |  IN  / OUT |"
            "  IN  / OUT |  IN  / OUT  |\r\n";
    text += std::string(36, '-');
    for (int i = 0; i < 6; ++i) text += "|------------";
    text += "|-------------|\r\n";
    return text;
}

// Both titles are 55 characters with their blanks, and the trailing ones count, since the output
// is compared byte by byte.
const std::string kCompany = "V O R L E N T H E" + std::string(38, ' ');
const std::string kProduct = "      K a l d e r V I N  S y s t e m  R e p o r t      ";

struct ReportRun : AvailabilityRun {
    // The length is given because the codes contain a zero byte, which would otherwise end the
    // text. The first three bytes are sent before the report and the next three after it; the
    // letters behind them must never reach the printer.
    ReportRun() { block.setText(slot::printerCodes, std::string("\x1b\x0f\x00\x12\x00\x07", 6) + "ABCDEF"); }
    // `count` employees with times, named by number.
    void employeesWithTimes(int count) {
        std::vector<std::string> names;
        std::vector<Bytes> records;
        for (int i = 1; i <= count; ++i) {
            names.push_back("EMPLOYEE " + std::to_string(i));
            records.push_back(availability(kWeek));
        }
        putEmployees(names);
        putFile(availabilityFile(), joined(records));
    }
};

const std::string kOnBytes("\x1b\x0f\x00", 3);
const std::string kOffBytes("\x12\x00\x07", 3);

TEST(AvailabilityReport, PagesHold40LinesAndAFullLastPageEndsTheReport) {
    // The counts lie on both sides of the page limit. 40 lines fit on one page and 80 on two, with
    // no empty page behind; 41 and 81 start another. With no employees the heading is still
    // printed.
    for (int count : {0, 1, 39, 40, 41, 80, 81}) {
        SCOPED_TRACE(count);
        ReportRun program;
        program.employeesWithTimes(count);
        const Bytes before = fileBytes(program.availabilityFile());
        EXPECT_EQ(program.run(2, {}), program.mainMenu());

        std::string expected = kOnBytes + heading(kOnBytes, kCompany);
        for (int r = 1; r <= count; ++r) {
            if (r > 1 && (r - 1) % 40 == 0) expected += "\f\r\n" + heading("", kCompany);
            expected += detailLine(r, "EMPLOYEE " + std::to_string(r), kWeek);
        }
        expected += kOffBytes + "\f\r\n";
        EXPECT_EQ(program.printer.output, expected);
        EXPECT_EQ(program.printer.jobs, 1);
        EXPECT_EQ(fileBytes(program.availabilityFile()), before) << "the report writes nothing";
    }
}

TEST(AvailabilityReport, EmployeesWithoutTimesOrNameAreLeftOut) {
    ReportRun program;
    Bytes zeroName = employee("");
    std::fill_n(zeroName.begin(), 26, 0);
    putFile(program.employees(), joined({employee("ANN"), employee("NO TIMES"), employee(""), zeroName,
                                         employee("CANCELLED OUT"), employee("DAN")}));
    // The fields 01 and -1 add up to zero, so this employee is left out like one without times:
    // the total of the fields decides, not whether one of them is filled.
    const std::string cancelled = "01" + std::string("-1") + std::string(52, '0');
    putFile(program.availabilityFile(),
            joined({availability(kWeek), availability(kAllZero), availability(kWeek), availability(kWeek),
                    availability(cancelled), availability("00000000000000000000000000000000000000000000000000000001"),
                    availability(kWeek)}));  // position 7 lies beyond the employee file
    program.run(2, {});
    // The employees printed keep their positions in the file, 1 and 6, and are not numbered anew.
    // A single 1 in the last field is enough to bring in the sixth.
    const std::string expected = kOnBytes + heading(kOnBytes, kCompany) + detailLine(1, "ANN", kWeek) +
                                 detailLine(6, "DAN", std::string(55, '0') + "1") + kOffBytes + "\f\r\n";
    EXPECT_EQ(program.printer.output, expected);
}

TEST(AvailabilityReport, TheTitleSwitchChoosesTheTitle) {
    struct Case {
        std::string titleSwitch;
        std::string title;
    };
    // Only the first byte of the switch counts, and only the value FF chooses the other title. In
    // the second case the escape ends before the X, which is no hexadecimal digit, so that text
    // has two characters.
    const Case cases[] = {{"\xFF", kProduct}, {"\xFFX", kProduct}, {"", kCompany}, {"X\xFF", kCompany}, {"\xFE", kCompany}};
    for (const Case& c : cases) {
        ReportRun program;
        program.block.setText(slot::titleSwitch, c.titleSwitch);
        // No data files are put, so the report is the heading and the closing codes alone.
        program.run(2, {});
        EXPECT_EQ(program.printer.output, kOnBytes + heading(kOnBytes, c.title) + kOffBytes + "\f\r\n") << c.titleSwitch;
    }
}

TEST(AvailabilityReport, TheHeadingCountsTheCodesActuallySent) {
    struct Case {
        std::string codes;
        std::string on, off;
    };
    // The first three bytes, as far as there are any, go before the heading, and what follows them
    // goes behind the report. One byte of codes leaves 50 blanks before the title, and four bytes
    // split into three and one.
    const Case cases[] = {{"", "", ""},
                          {"\x1b", "\x1b", ""},
                          {std::string("\x1b\x0f\x00\x12", 4), std::string("\x1b\x0f\x00", 3), "\x12"}};
    for (const Case& c : cases) {
        ReportRun program;
        program.block.setText(slot::printerCodes, c.codes);
        program.employeesWithTimes(1);
        program.run(2, {});
        EXPECT_EQ(program.printer.output,
                  c.on + heading(c.on, kCompany) + detailLine(1, "EMPLOYEE 1", kWeek) + c.off + "\f\r\n")
            << c.codes.size();
    }
}

TEST(AvailabilityReport, APositionTooWideForItsFieldIsPrintedWhole) {
    ReportRun program;
    // 999 positions with neither name nor times come before the only one to print. The expected
    // text has one heading, so positions left out use up no lines of the page.
    std::vector<Bytes> employees(1000, employee(""));
    std::vector<Bytes> times(1000, availability(kAllZero));
    employees[999] = employee("LAST");
    times[999] = availability(kWeek);
    putFile(program.employees(), joined(employees));
    putFile(program.availabilityFile(), joined(times));
    program.run(2, {});
    const std::string line = detailLine(1000, "LAST", kWeek);
    // The number 1000 does not fit its three places; it is printed with a percent sign in front
    // and pushes the rest of the line to the right.
    EXPECT_EQ(program.printer.output, kOnBytes + heading(kOnBytes, kCompany) + "%" + line + kOffBytes + "\f\r\n");
}

// A printer that is not ready: Enter prints one copy, whole; F1 prints nothing.
TEST(AvailabilityReport, APrinterMadeReadyPrintsExactlyOneCopy) {
    struct Case {
        const char* what;
        int sendFailures, finishFailures;
    };
    const Case cases[] = {{"fails when sent to", 1, 0}, {"fails when the job ends", 0, 2}, {"fails both ways", 2, 1}};
    // An undisturbed run over the same 45 employees, two pages long, gives the text that each
    // disturbed run must equal.
    ReportRun reference;
    reference.employeesWithTimes(45);
    reference.run(2, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRun program;
        program.employeesWithTimes(45);
        program.printer.failuresToThrow = c.sendFailures;
        program.printer.finishFailuresToThrow = c.finishFailures;
        std::vector<std::string> screens;
        program.keyboard.beforeKey = [&](const Key&) { screens.push_back(program.rowText(1)); };
        // One Enter for each failure, whether in sending or in finishing: the third case needs
        // three. The check for keys left over in run makes sure that each of them was asked for.
        std::vector<std::string> enters(static_cast<std::size_t>(c.sendFailures + c.finishFailures), "Enter");
        EXPECT_EQ(program.run(2, enters), program.mainMenu());
        EXPECT_EQ(program.printer.output, reference.printer.output);
        EXPECT_EQ(program.printer.jobs, 1);
        // All the keys of this run belong to the printer screen, so its title must stand in row 1
        // at every one of them.
        for (const std::string& row : screens) EXPECT_EQ(row, "* * * P R I N T E R   N O T   R E A D Y * * *");
        EXPECT_FALSE(std::filesystem::exists(program.directory.path() / "ZPDELOG"));
    }
}

TEST(AvailabilityReport, LeavingThePrinterScreenPrintsNothing) {
    ReportRun program;
    program.employeesWithTimes(3);
    program.printer.finishFailuresToThrow = 1;
    program.block.setNumber(slot::functionCode, 2);
    program.keyboard.then(keys::F1);
    // The exit key on the printer screen leaves by an exception, not by a return value, so the
    // program is called directly here and coming back normally is the failure.
    try {
        systemOptions::run(program.ctx);
        ADD_FAILURE() << "the exit key did not leave";
    } catch (const LeaveProgram& leave) {
        EXPECT_EQ(leave.handOver, program.mainMenu());
    }
    // The single failure is used up by now, so this finish would print any text still held. Empty
    // output shows that the report was dropped.
    program.printer.finish();  // as the program's end does
    EXPECT_EQ(program.printer.output, "");
}

// Row 23 says where the report is going while it goes, and then where it
// went, for two seconds or until a key (which is taken).
TEST(AvailabilityReport, RowTwentyThreeSaysWhereTheReportGoesAndWhereItWent) {
    struct Case {
        const char* what;
        bool queueStopped;
        int notReady;          // times the printer is not ready first
        std::vector<std::string> keys;
        std::string sent;
    };
    // 45 employees make two pages, 40 lines and 5, which is the count in the message. In the last
    // case Enter answers the printer screen and x ends the message.
    const Case cases[] = {
        {"printed, a key ends the message", false, 0, {"x"}, "Report sent to zpraw: 2 page(s)"},
        {"printed, no key", false, 0, {}, "Report sent to zpraw: 2 page(s)"},
        {"held by a stopped queue", true, 0, {"x"}, "Report queued; the printer zpraw is stopped"},
        {"printed after the printer was made ready", false, 1, {"Enter", "x"}, "Report sent to zpraw: 2 page(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRun program;
        program.employeesWithTimes(45);
        program.printer.name = "zpraw";
        program.printer.queueStopped = c.queueStopped;
        program.printer.finishFailuresToThrow = c.notReady;
        std::vector<std::string> whilePrinting;
        program.printer.onFinish = [&] { whilePrinting.push_back(program.rowText(23)); };
        std::vector<std::string> atKeys;
        program.keyboard.beforeKey = [&](const Key&) { atKeys.push_back(program.rowText(23)); };
        // Passes the fixture's keys on and notes the length of each timed wait. The fixture's own
        // context does not know this keyboard, so a separate one is built and run is not used.
        TimedWaitKeyboard timed(program.keyboard);
        ProgramContext ctx{program.block, program.screen, timed,         program.speaker,
                           program.clock, program.printer, program.paths, "ZP0005"};
        for (const std::string& key : c.keys) testing::pressInput(program.keyboard, key);
        program.block.setNumber(slot::functionCode, 2);

        EXPECT_EQ(systemOptions::run(ctx), program.mainMenu());
        EXPECT_EQ(program.keyboard.remaining(), 0u);
        // Each try shows the line again, the printer screen having cleared it.
        EXPECT_EQ(whilePrinting, std::vector<std::string>(static_cast<std::size_t>(c.notReady + 1),
                                                          "Printing the report to zpraw..."));
        EXPECT_EQ(program.printer.jobs, 1);
        // The message stands at the wait that ends it: a key, or two seconds.
        ASSERT_FALSE(timed.timeouts.empty());
        EXPECT_EQ(timed.timeouts.back(), std::chrono::milliseconds(2000));
        EXPECT_EQ(program.rowText(23), c.sent);
        // Without keys the hook may have noted nothing, so the last entry is read only where a key
        // was queued.
        if (!c.keys.empty()) {
            EXPECT_EQ(atKeys.back(), c.sent);
        }
    }
}

// The same through the print spooler, whose first job is refused.
TEST(AvailabilityReport, ASpoolerThatRefusedOnceGetsTheReportOnce) {
    ReportRun program;
    program.employeesWithTimes(2);
    const std::filesystem::path printed = program.directory.path() / "printed";
    const std::filesystem::path refusedOnce = program.directory.path() / "refused";
    // The two paths become $0 and $1 of the script. The first call finds no marker, swallows the
    // text, makes the marker and fails with a message; later calls append to the printed file.
    // Because they append, a report sent twice would stand there twice and fail the comparison.
    SpoolPrinter spooler({"sh", "-c",
                          "if [ -e \"$1\" ]; then cat >> \"$0\"; else cat > /dev/null; : > \"$1\"; "
                          "echo 'lp: Destination \"q\" is not accepting jobs.' >&2; exit 1; fi",
                          printed.string(), refusedOnce.string()});
    ProgramContext ctx{program.block, program.screen, program.keyboard, program.speaker, program.clock, spooler,
                       program.paths, "ZP0005"};
    program.block.setNumber(slot::functionCode, 2);
    program.keyboard.then(keys::Enter);
    EXPECT_EQ(systemOptions::run(ctx), program.mainMenu());
    EXPECT_EQ(fileText(printed), kOnBytes + heading(kOnBytes, kCompany) + detailLine(1, "EMPLOYEE 1", kWeek) +
                                     detailLine(2, "EMPLOYEE 2", kWeek) + kOffBytes + "\f\r\n");
    // Nothing may be left waiting, or a later finish would print the report again.
    EXPECT_FALSE(spooler.hasPendingJob());
}

}  // namespace
}  // namespace zp
