/*
 * Runs loadCommand inside the test process on string streams, with dumpCommand as one source of
 * the lines it reads. The usual path is to put down a file with known bytes, load lines into it
 * and compare the whole file with the bytes expected, which also catches a change outside the
 * field that was meant. Status 0 is a finished run, 1 is refused input and 2 is arguments the
 * command cannot use. Two tests disturb a load under way, one with a save from elsewhere and one
 * with a kill at successive disk steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "library/encoding.h"
#include "library/text.h"
#include "platform/files/bytes.h"
#include "platform/files/record_file.h"
#include "store_files/layouts.h"
#include "store_files/store_files.h"
#include "system_options/layouts.h"
#include "tests/support/command_run.h"
#include "tests/support/journal_check.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;

using testing::CommandRun;

// The lines go in as one string, so a test decides every byte of the input, including blank lines,
// carriage returns and bytes that are not UTF-8.
CommandRun load(const Args& args, const std::string& lines) {
    std::istringstream in(lines);
    std::ostringstream out, err;
    const int status = loadCommand(args, in, out, err);
    return {status, out.str(), err.str()};
}

// Takes no input stream; the text in out is what the round-trip tests hand to load unchanged.
CommandRun dump(const Args& args) {
    std::ostringstream out, err;
    const int status = dumpCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// The file type of each demo store's polling parameter file.
const std::map<std::string, std::string> kDemoPollingTypes = {
    {"ZPD055.001", "1"}, {"ZPD055.002", "2"}, {"ZPD055.003", "4"}, {"ZPD055.004", "3"}};

// Builds the arguments from the file name alone, so dump and load of one file are given the same
// type. ZPD055.003 becomes --type 4 and its path, while ZPD010, which is not in the table, becomes
// just its path.
Args withType(const fs::path& file) {
    const auto type = kDemoPollingTypes.find(file.filename().string());
    if (type == kDemoPollingTypes.end()) return {file.string()};
    return {"--type", type->second, file.string()};
}

// googletest builds a new fixture for each test, so each one starts with a temporary directory of
// its own and files never carry over from one test to the next.
class LoadTest : public ::testing::Test {
protected:
    // Only forms the path. A test that needs the file to exist has to put it there first.
    fs::path file(const std::string& name) const { return directory.path() / name; }
    testing::TemporaryDirectory directory;
};

// Every file of a demo installation that dump knows comes back byte for
// byte: loaded over itself (nothing to change), and loaded into a new file
// from nothing but its dump.
TEST_F(LoadTest, EveryKnownFileOfTheDemoComesBackByteForByte) {
    std::ostringstream out, err;
    // This has to be an ASSERT, because the loops below walk directories that exist only if the
    // installation was made.
    ASSERT_EQ(initCommand({"--demo", "--programs-from", directory.path().string(), file("suite").string()}, out, err), 0)
        << err.str();
    int known = 0;
    for (const fs::path& home : {file("suite"), file("suite") / "data"}) {
        for (const auto& entry : fs::directory_iterator(home)) {
            // is_regular_file follows a link to its target, so links need the second check.
            // Without it a linked file would be rewritten or removed through its link.
            if (!entry.is_regular_file() || entry.is_symlink()) continue;
            const fs::path path = entry.path();
            const CommandRun dumped = dump(withType(path));
            // A file that dump refuses is passed over rather than failed, which is why the files
            // that did get through are counted.
            if (dumped.status != 0) continue;
            ++known;
            // Read before the first load, since both loads below are compared with these bytes.
            const Bytes original = fileBytes(path);
            SCOPED_TRACE(path.filename().string());

            const CommandRun over = load(withType(path), dumped.out);
            EXPECT_EQ(over.status, 0) << over.err;
            EXPECT_NE(over.out.find("no change"), std::string::npos) << over.out;
            EXPECT_EQ(fileBytes(path), original);

            // With the file gone, load has no old bytes to keep. Whatever comes back must have
            // been carried by the dump, which makes this the stricter half of the test.
            fs::remove(path);
            const CommandRun anew = load(withType(path), dumped.out);
            EXPECT_EQ(anew.status, 0) << anew.err;
            EXPECT_EQ(fileBytes(path), original);
        }
    }
    // Guards against an empty success: if dump refused every file, the loop would check nothing
    // and still pass.
    EXPECT_GT(known, 0);
}

// Every file dump knows, filled with bytes of every value (odd encodings,
// control characters, a password) and ending in a partial record, comes
// back byte for byte when its dump is loaded over it.
TEST_F(LoadTest, AnyBytesOfEveryKnownFileComeBackByteForByte) {
    // Each name comes with the options it needs in front of its path. The type is taken from here
    // and not from kDemoPollingTypes, so ZPD055.003 is read as type 3 in this test and as type 4
    // in the demo test.
    const std::vector<std::pair<std::string, Args>> files = {
        {"ZPD010", {}},        {"ZPD050", {}},         {"ZPDMISC.001", {}},  {"ZPDPCT", {}},
        {"ZPD006", {}},        {"ZPD000", {}},         {"ZPDPAY.001", {}},   {"ZPDINVT.001", {}},
        {"rptdir", {}},        {"ZPD111", {}},         {"ZPDCOMM.CMD", {}},  {"ZPDHOUR.001", {}},
        {"ZPD500.001", {}},    {"ZPDRING.001", {}},    {"ZPDRING2.001", {}}, {"ZPDAYSTK.001", {}},
        {"ZPD056.001", {}},    {"ZPDHACT.001", {}},    {"ZPDJCODE.001", {}}, {"ZPDCREF.001", {}},
        {"ZPD055.001", {"--type", "1"}}, {"ZPD055.002", {"--type", "2"}}, {"ZPD055.003", {"--type", "3"}},
        {"ZPD055.004", {"--type", "4"}},
    };
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. It is not
    // reset between files, so each file gets a different stretch of the sequence.
    std::uint32_t seed = 12345;
    for (const auto& [name, type] : files) {
        SCOPED_TRACE(name);
        // The length varies with the name: a name of 6 characters gives 2042 bytes and one of 10
        // gives 2070.
        Bytes bytes(2000 + name.size() * 7);
        for (std::uint8_t& b : bytes) {
            // The unsigned 32-bit arithmetic wraps around by design, which is well defined and the
            // same on every platform.
            seed = seed * 1103515245 + 12345;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very
            // few steps. The lowest bit alone would just alternate.
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        putFile(file(name), bytes);
        // The table is const, so the options are copied before the path is added behind them.
        Args args = type;
        args.push_back(file(name).string());
        const CommandRun dumped = dump(args);
        // Unlike in the demo test, a refused dump is a failure here, because every name in the
        // list is one that dump has to know.
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        const CommandRun run = load(args, dumped.out);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("no change"), std::string::npos) << run.out;
        EXPECT_EQ(fileBytes(file(name)), bytes);
    }
}

// Bytes whose value reads back in another encoding (an MBF zero with a
// mantissa, a partial last record) are kept when the value is not changed.
TEST_F(LoadTest, BytesThatDecodeAsTheGivenValueAreKept) {
    namespace scr = storeControlRecord;
    Bytes record = storeFiles::newStoreControlRecord("001", "Main Street Grill");
    // raw gives access to the bytes inside record itself, so the two assignments below change the
    // record that is then written.
    auto payables = RecordView(record).raw(scr::payablesAccount);
    payables[0] = 0x12;  // exponent 0: the number 0, whatever the mantissa holds
    payables[3] = 0x00;
    // Copied only after the mantissa byte was set, so the odd zero is part of what the file must
    // still hold at the end.
    Bytes all = record;
    // Ten bytes of a second record make the partial one. They come from record and not from all,
    // since a vector must not be given a range of itself to insert.
    all.insert(all.end(), record.begin(), record.begin() + 10);
    putFile(file("ZPD050"), all);
    const CommandRun dumped = dump({file("ZPD050").string()});
    ASSERT_EQ(dumped.status, 0);
    // Shows that the dump has lost the stray mantissa byte: it says plain 0. Load can therefore
    // keep 0x12 only by seeing that the value is unchanged and leaving the old bytes alone.
    ASSERT_NE(dumped.out.find("\"payablesAccount\":0,"), std::string::npos) << dumped.out;

    const CommandRun run = load({file("ZPD050").string()}, dumped.out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileBytes(file("ZPD050")), all);
}

// The dump hides the password, so its lines cannot restore it. Loading them must read the mask as
// "leave this field" and still carry out the one real edit, the modem port.
TEST_F(LoadTest, AMaskedPasswordIsKeptAndOtherFieldsChange) {
    namespace ms = systemOptions::modemSetupRecord;
    Bytes record(ms::recordLength, ' ');
    RecordView(record).setText(ms::modemPort, "1");
    RecordView(record).setText(ms::communicationsPassword, "SECRET12");
    Bytes all = record;
    all.insert(all.end(), record.begin(), record.begin() + 9);  // part of the password in a partial record
    putFile(file("ZPDCOMM.CMD"), all);
    std::string lines = dump({file("ZPDCOMM.CMD").string()}).out;
    ASSERT_EQ(lines.find("SECRET"), std::string::npos);
    // 15 is the length of "modemPort":"1" with its quotes: 11 for the name, 1 for the colon and 3
    // for the value. If the text were not found, replace would throw and the test would fail here.
    lines.replace(lines.find("\"modemPort\":\"1\""), 15, "\"modemPort\":\"2\"");

    const CommandRun run = load({file("ZPDCOMM.CMD").string()}, lines);
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes expected = all;
    // The port is the first byte of the record. Only that byte may differ; the copy of it that
    // opens the partial record keeps its old value.
    expected[0] = '2';
    EXPECT_EQ(fileBytes(file("ZPDCOMM.CMD")), expected);
}

// A changed field is written and nothing else; --dry-run only says so.
TEST_F(LoadTest, DryRunSaysWhatWouldChangeAndWritesNothing) {
    namespace cp = commParamRecord;
    Bytes record = cp::layout.newRecord();
    RecordView(record).setText(cp::maximumCalls, "05");
    RecordView(record).setText(cp::recordKey, "001");
    putFile(file("ZPDPCT"), record);
    // The file holds one record, so the first line edits an existing record and the second,
    // numbered one past the end, adds a new one.
    const std::string change = "{\"record\":1,\"maximumCalls\":\"07\"}\n{\"record\":2,\"recordKey\":\"T01\"}\n";

    const CommandRun dry = load({"--dry-run", file("ZPDPCT").string()}, change);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("record 1: maximumCalls \"05\" -> \"07\""), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("record 2: new"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("nothing written"), std::string::npos) << dry.out;
    EXPECT_EQ(fileBytes(file("ZPDPCT")), record);

    // The same lines without --dry-run, to show that the first run held back a change that was
    // really there to make.
    const CommandRun run = load({file("ZPDPCT").string()}, change);
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes expected = record;
    RecordView(expected).setText(cp::maximumCalls, "07");
    // Fields the line leaves out take the values of a new record, so the record added differs from
    // a fresh one only in its key.
    Bytes added = cp::layout.newRecord();
    RecordView(added).setText(cp::recordKey, "T01");
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(fileBytes(file("ZPDPCT")), expected);
}

// Each refusal names its line, and the file stays as it was.
TEST_F(LoadTest, ARefusedLineRefusesTheWholeInput) {
    namespace cp = commParamRecord;
    // With two records in the file, record 3 would still be a legal addition and record 4 is the
    // first number that leaves a gap.
    Bytes records = cp::layout.newRecord();
    const Bytes second = cp::layout.newRecord();
    records.insert(records.end(), second.begin(), second.end());
    putFile(file("ZPDPCT"), records);
    // Put before every bad line. It is a valid change on its own, so a load that wrote as it went
    // would alter record 1 before it reached the refusal.
    const std::string good = "{\"record\":1,\"maximumCalls\":\"07\"}\n";
    const struct {
        std::string line;
        std::string says;
    } cases[] = {
        {"{\"record\":2,\"maximumCalls\":\"123\"}", "line 2: \"maximumCalls\" holds 2 characters"},
        {"{\"record\":2,\"colour\":\"red\"}", "line 2: CommParamRecord has no field \"colour\""},
        {"{\"record\":0,\"maximumCalls\":\"01\"}", "line 2: no record 0"},
        {"{\"record\":4,\"maximumCalls\":\"01\"}", "line 2: record 4 lies past the end"},
        {"{\"record\":2,\"maximumCalls\":", "line 2: not a JSON line"},
        {"[1,2]", "line 2: not a JSON object"},
        {"{\"record\":2,\"layout\":\"SystemRecord\"}", "line 2: record 2 is laid out as CommParamRecord"},
        {"{\"record\":2,\"unused112\":\"00\"}", "line 2: \"unused112\" holds 16 bytes"},
        {"{\"record\":2,\"unused112\":\"zz000000000000000000000000000000\"}", "other than hex digits"},
        {"{\"record\":2,\"maximumCalls\":7}", "line 2: \"maximumCalls\" takes a text"},
        {"{\"record\":2,\"maximumCalls\":\"\\u2603\"}", "code page 437 does not have"},
        {"{\"record\":1,\"waitTime\":\"01:00\"}", "line 2: record 1 is given twice (also on line 1)"},
        {"\n\n{\"record\":2}\n{\"record\":2}", "line 5: record 2 is given twice (also on line 4)"},
        {"{\"record\":2,\"layout\":\"CommParamRecord\",\"partial\":true,\"length\":1,\"bytes\":\"41\"}\n"
         "{\"record\":3}",
         "can only end the file"},
        {"{\"record\":1.5}", "line 2: \"record\" is no whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandRun run = load({file("ZPDPCT").string()}, good + c.line + "\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
        // Compares both records, so it also shows that the good first line was dropped along with
        // the bad one.
        EXPECT_EQ(fileBytes(file("ZPDPCT")), records);
    }
}

// These numbers are valid JSON but wrong for their field. 1e39 fits a double, so it gets past the
// reading of the line, yet it is beyond the roughly 1.7e38 that a four-byte MBF number can reach.
TEST_F(LoadTest, NumbersMustFitTheirEncodings) {
    namespace scr = storeControlRecord;
    const Bytes record = storeFiles::newStoreControlRecord("001", "Main Street Grill");
    putFile(file("ZPD050"), record);
    const struct {
        std::string line;
        std::string says;
    } cases[] = {
        {"{\"record\":1,\"payablesAccount\":1e39}", "cannot hold"},
        {"{\"record\":1,\"payablesAccount\":\"12\"}", "takes a number"},
        {"{\"record\":1,\"yieldItem\":[1,2]}", "\"yieldItem\" takes a list of 12 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandRun run = load({file("ZPD050").string()}, c.line + "\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(fileBytes(file("ZPD050")), record);
    }
    // 2100.5 is a sum of powers of two, so the encoding holds it exactly and reading it back gives
    // the same number without rounding.
    const CommandRun run = load({file("ZPD050").string()}, "{\"record\":1,\"payablesAccount\":2100.5}\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_DOUBLE_EQ(ConstRecordView(fileBytes(file("ZPD050"))).number(scr::payablesAccount), 2100.5);
}

// The TYPE 1 lookup lines of a polling parameter file: 34 integers a field.
std::string typeValues(const std::string& first) {
    // The first value is pasted in as raw JSON text, so a caller can pass a fraction or a quoted
    // string as easily as an integer.
    std::string list = "[" + first;
    // Starts at 2 because the caller's value is the first, which makes 33 zeros and 34 values in
    // all.
    for (int i = 2; i <= 34; ++i) list += ",0";
    return "{\"record\":1,\"typeValue\":" + list + "]}\n";
}

TEST_F(LoadTest, IntegersMustBeWholeAndInRange) {
    putFile(file("ZPD055.001"), Bytes(340, 0));
    // The fields hold signed 16-bit integers, from -32768 to 32767, so the first two values miss
    // the range by one at either end. The others are a fraction and a text.
    for (const char* value : {"32768", "-32769", "1.5", "\"1\""}) {
        SCOPED_TRACE(value);
        const CommandRun run = load({"--type", "1", file("ZPD055.001").string()}, typeValues(value));
        EXPECT_EQ(run.status, 1);
        // Elements are numbered from 1 in the message, so the first value of the list is
        // typeValue[1].
        EXPECT_NE(run.err.find("line 1: \"typeValue[1]\""), std::string::npos) << run.err;
        EXPECT_EQ(fileBytes(file("ZPD055.001")), Bytes(340, 0));
    }
    const CommandRun run = load({"--type", "1", file("ZPD055.001").string()}, typeValues("-2"));
    ASSERT_EQ(run.status, 0) << run.err;
    // -2 is 0xFFFE in 16 bits and the low byte is stored first, giving FE and then FF.
    EXPECT_EQ(fileBytes(file("ZPD055.001"))[0], 0xFE);
    EXPECT_EQ(fileBytes(file("ZPD055.001"))[1], 0xFF);
}

// Lines from anyone's editor or script: each hostile one is refused with its
// line number, in the tool's words, and the directory is left as it was (no
// file changed, no file added).
TEST_F(LoadTest, HostileLinesAreRefusedAndNothingIsWritten) {
    namespace cp = commParamRecord;
    Bytes records = cp::layout.newRecord();
    const Bytes second = cp::layout.newRecord();
    records.insert(records.end(), second.begin(), second.end());
    putFile(file("ZPDPCT"), records);
    const std::string good = "{\"record\":1,\"maximumCalls\":\"07\"}\n";
    // Properly closed, so the depth is the only thing wrong with it. A reader that called itself
    // for each bracket could run out of stack on 300,000 levels before it reported anything.
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    const struct {
        std::string line;
        std::string says;
    } cases[] = {
        {"{\"record\":2,\"maximumCalls\":" + deep + "}", "line 2: lists and objects nest more than 32 deep"},
        {std::string(300000, '['), "line 2: lists and objects nest more than 32 deep"},
        {"{\"record\":2,\"maximumCalls\":1e400}", "line 2: the number 1e400 (column 28) is larger than any field can hold"},
        {"{\"record\":2,\"notEdited1\":-12e9999}", "line 2: the number -12e9999"},
        {"{\"record\":2,\"maximumCalls\":\"01\",\"maximumCalls\":\"02\"}", "line 2: \"maximumCalls\" is given twice"},
        {"{\"record\":2,\"maximumCalls\":\"01\",\"maximumCall\\u0073\":\"02\"}", "line 2: \"maximumCalls\" is given twice"},
        {"{\"record\":2,\"record\":2}", "line 2: \"record\" is given twice"},
        {"{\"record\":2,\"layout\":\"CommParamRecord\",\"layout\":\"CommParamRecord\"}", "\"layout\" is given twice"},
        {"{\"record\":2,\"maximumCalls\":\"0\xff\"}", "line 2: not a JSON line (column 30: invalid string: ill-formed UTF-8 byte"},
        {"{\"record\":2,\"maximumCalls\":\"\xc0\x81\"}", "ill-formed UTF-8 byte"},
        {"{\"record\":2,\"maximumCalls\":\"\\ud800\"}", "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        {"{\"record\":2,\"maximumCalls\":\"\t\"}", "control character U+0009 (HT) must be escaped"},
        {"{\"record\":2} x", "line 2: not a JSON line (column 14: invalid literal; last read: '2} x'; expected end of input)"},
        {"{\"record\":2,\"maximumCalls\":01}", "not a JSON line"},
        {"{\"record\":2,\"maximumCalls\":-}", "invalid number; expected digit after '-'"},
        {"{\"record\":2,\"maximumCalls\":nul}", "not a JSON line"},
        {"{\"record\":2,\"maximumCalls\":\"01\",}", "unexpected '}'; expected string literal"},
        // A record number whose offset would wrap around onto record 1.
        {"{\"record\":144115188075855873,\"maximumCalls\":\"99\"}", "line 2: record 144115188075855873 lies past the end"},
        {"{\"record\":3000000000,\"maximumCalls\":\"99\"}", "line 2: record 3000000000 lies past the end"},
        {"{\"record\":2,\"maximumCalls\":\"" + std::string(1 << 20, ' ') + "\"}", "line 2: longer than any record's line"},
    };
    for (const auto& c : cases) {
        // Traces the expected message and not the line, as some of the lines are hundreds of
        // thousands of characters long. The error text is cut to 300 characters below for the same
        // reason.
        SCOPED_TRACE(c.says);
        const CommandRun run = load({file("ZPDPCT").string()}, good + c.line + "\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err.substr(0, 300);
        EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err.substr(0, 300);
        EXPECT_EQ(fileBytes(file("ZPDPCT")), records);
        // One entry means ZPDPCT and nothing else, so a refused load leaves neither a temporary
        // file nor a journal behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 1);
    }
}

// What JSON allows is read as JSON means it: escapes, pairs of UTF-16
// halves, numbers in every form, a number too small for a double as 0.
TEST_F(LoadTest, EveryFormOfJsonIsReadAsItMeansIt) {
    namespace cp = commParamRecord;
    putFile(file("ZPDPCT"), cp::layout.newRecord());
    const CommandRun run = load({file("ZPDPCT").string()},
                                " { \"record\" : 1 , \"phoneNumber\" : \"\\u00e9\\\"\\\\\\/\\t\u00c7x\" ,\r "
                                "\"commun\\u0069cationsCommand\":\"\\uD83D\\uDE00\"}\n");
    EXPECT_EQ(run.status, 1);  // U+1F600 is no character of code page 437
    EXPECT_NE(run.err.find("\"communicationsCommand\" holds a character that code page 437 does not have"),
              std::string::npos)
        << run.err;

    // The same phone number without the field that was refused, now ending in a carriage return
    // and newline, which must count as plain white space.
    const CommandRun text = load({file("ZPDPCT").string()},
                                 "\t{ \"record\" : 1 , \"phoneNumber\" : \"\\u00e9\\\"\\\\\\/\\t\u00c7x\" }\r\n");
    ASSERT_EQ(text.status, 0) << text.err;
    // In code page 437 é is 0x82 and Ç is 0x80. One is given as an escape and the other as UTF-8,
    // and both must end up as single bytes.
    EXPECT_EQ(ConstRecordView(fileBytes(file("ZPDPCT"))).text(cp::phoneNumber),
              fitText("\x82\"\\/\t\x80x", cp::phoneNumber.width));

    namespace scr = storeControlRecord;
    putFile(file("ZPD050"), storeFiles::newStoreControlRecord("001", "Main Street Grill"));
    const CommandRun numbers =
        load({file("ZPD050").string()},
             "{\"record\":1,\"payablesAccount\":1e-400,\"distributionAccount\":-25E+1,\"yieldItem\":"
             "[1.0,-0,2e0,3,4,5,6,7,8,9,10,-11]}\n");
    ASSERT_EQ(numbers.status, 0) << numbers.err;
    // Held in a variable so that the bytes last as long as the record view that reads them below.
    const Bytes loaded = fileBytes(file("ZPD050"));
    const ConstRecordView record(loaded);
    EXPECT_EQ(record.number(scr::payablesAccount), 0);
    EXPECT_EQ(record.number(scr::distributionAccount), -250);
    EXPECT_EQ(record.number(scr::yieldItem), 1);
    // nth counts from 1, so the third value is the 2 written as 2e0 and the twelfth is the -11
    // that ends the list.
    EXPECT_EQ(record.number(scr::yieldItem.nth(3, scr::yieldItemStride)), 2);
    EXPECT_EQ(record.number(scr::yieldItem.nth(12, scr::yieldItemStride)), -11);
}

// The lines are read without the file's lock; a save another program makes
// meanwhile is not overwritten: the load is refused and the save stands.
TEST_F(LoadTest, AChangeMadeWhileTheLinesAreReadRefusesTheLoad) {
    namespace cp = commParamRecord;
    putFile(file("ZPDPCT"), cp::layout.newRecord());
    // The save changes the phone number while the lines change other fields. The load must be
    // refused even though the two do not overlap.
    Bytes saved = cp::layout.newRecord();
    RecordView(saved).setText(cp::phoneNumber, "555-0100");

    // Input that another station's save interrupts after its first line.
    class SavedMeanwhile : public std::streambuf {
    public:
        SavedMeanwhile(std::string first, std::string rest, std::function<void()> save)
            : first_(std::move(first)), rest_(std::move(rest)), save_(std::move(save)) {
            // The read pointers point into first_, a member, so the object has to stay where it is
            // while a stream reads from it.
            setg(first_.data(), first_.data(), first_.data() + first_.size());
        }

    protected:
        // Called when the current text is used up. The first call runs the save and switches to
        // rest_, and the next reports the end. It returns the first character without consuming
        // it, as a stream buffer must, so rest_ may not be empty.
        int_type underflow() override {
            if (save_) {
                save_();
                // Clearing the function marks the save as done, so it runs once however often the
                // end is asked for.
                save_ = nullptr;
                setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
                return traits_type::to_int_type(rest_[0]);
            }
            return traits_type::eof();
        }
        // A bulk read takes what the buffer has left and then goes through underflow, so it meets
        // the save at the same point as reading character by character. It returns fewer than
        // count characters only at the end.
        std::streamsize xsgetn(char* out, std::streamsize count) override {
            std::streamsize done = 0;
            while (done < count && (gptr() < egptr() || underflow() != traits_type::eof())) {
                const std::streamsize n = std::min<std::streamsize>(count - done, egptr() - gptr());
                std::copy_n(gptr(), n, out + done);
                gbump(static_cast<int>(n));
                done += n;
            }
            return done;
        }

    private:
        std::string first_, rest_;
        std::function<void()> save_;
    };
    SavedMeanwhile lines("{\"record\":1,\"maximumCalls\":\"07\"}\n", "{\"record\":2,\"waitTime\":\"00:20\"}\n",
                         [&] { putFile(file("ZPDPCT"), saved); });
    std::istream in(&lines);
    std::ostringstream out, err;
    // Calls the command directly, since load would build a string stream and leave no point at
    // which to step in.
    EXPECT_EQ(loadCommand({file("ZPDPCT").string()}, in, out, err), 1);
    EXPECT_NE(err.str().find("another program changed the file while the lines were read; nothing written"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(fileBytes(file("ZPDPCT")), saved);
}

// Killed at any step of the disk, the load leaves the old file or the new
// one, and no temporary file once the next program has opened the file.
TEST_F(LoadTest, AKillAtEveryDiskStepLeavesTheOldFileOrTheNew) {
    namespace cp = commParamRecord;
    const Bytes before = cp::layout.newRecord();
    const std::string lines = "{\"record\":1,\"maximumCalls\":\"07\"}\n{\"record\":2,\"recordKey\":\"T01\"}\n";
    putFile(file("ZPDPCT"), before);
    // An undisturbed load produces the reference bytes for the new state, so the test need not
    // work them out itself.
    ASSERT_EQ(load({file("ZPDPCT").string()}, lines).status, 0);
    const Bytes after = fileBytes(file("ZPDPCT"));
    // Has no upper limit: the kill moves one step later each round until the load finishes before
    // it is reached, and that round ends the loop.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at disk step " + std::to_string(step));
        putFile(file("ZPDPCT"), before);
        // Removes the journal of the round before, so that the check below judges only what this
        // round wrote. It does nothing if the file is absent.
        fs::remove(file("ZPDAUDIT"));
        const int result = testing::crashAtStep(step, [&] { load({file("ZPDPCT").string()}, lines); });
        ASSERT_TRUE(result == testing::kCrashed || result == 0) << result;
        { RecordFile next(file("ZPDPCT"), cp::recordLength, OpenMode::readOnly); }
        // Read only after the file was opened and closed once more, because that opening is what
        // clears up after the kill.
        const Bytes now = fileBytes(file("ZPDPCT"));
        EXPECT_TRUE(now == before || now == after);
        // The journal must tell the same story as the file: it has the load recorded exactly when
        // the new bytes are there.
        EXPECT_TRUE(testing::journalAgrees(directory.path(), now == after));
        EXPECT_EQ(testing::namesBesideTheJournal(directory.path()), std::vector<std::string>{"ZPDPCT"});
        if (result == 0) {
            EXPECT_EQ(now, after);
            break;
        }
    }
}

// All five calls must end with status 2, which sets a wrong call apart from refused lines. The
// input is empty, so only the arguments can be at fault: a missing type, a type for a file that
// takes none, an unknown type, an unknown file and no file.
TEST_F(LoadTest, ArgumentsAreChecked) {
    putFile(file("ZPD055.001"), Bytes(340, 0));
    putFile(file("notes.txt"), Bytes{'x'});
    EXPECT_EQ(load({file("ZPD055.001").string()}, "").status, 2);
    EXPECT_EQ(load({"--type", "1", file("notes.txt").string()}, "").status, 2);
    EXPECT_EQ(load({"--type", "5", file("ZPD055.001").string()}, "").status, 2);
    EXPECT_EQ(load({file("notes.txt").string()}, "").status, 2);
    EXPECT_EQ(load({}, "").status, 2);
}

}  // namespace
}  // namespace zp::tools
