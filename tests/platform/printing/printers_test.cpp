// The printers and why they are not ready: the print spooler (with a
// stand-in lp and lpstat that say what CUPS says), the device or file, the
// PDF files, the time limit and the setting that chooses among them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printing/device_printer.h"
#include "platform/printing/job_command.h"
#include "platform/printing/pdf_printer.h"
#include "platform/printing/print_time_limit.h"
#include "platform/printing/printer_setting.h"
#include "platform/printing/spool_printer.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fileText;
using testing::TemporaryDirectory;

// A report's bytes: codes, two pages, the codes back and a line end.
const PitchCodes kCodes{std::string("\x1b\x0f\x00", 3), std::string("\x12\x00\x00", 3)};
// The form feed between the texts and the one after the closing code end one page each, so the job
// counts as 2 pages; the last line end prints nothing and adds none.
const std::string kJob = std::string("\x1b\x0f\x00", 3) + "PAGE ONE\r\n\f\r\nPAGE TWO\r\n" +
                         std::string("\x12\x00\x00", 3) + "\f\r\n";

// Number 0 with an empty cause stands for no refusal. The defaulted comparison covers both fields,
// so a test pins the error number and the exact wording together.
struct Refusal {
    int number = 0;
    std::string cause;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// What finish threw: its number and cause; 0 and nothing when it printed.
Refusal refusalOf(Printer& printer) {
    try {
        printer.finish();
    } catch (const PrinterNotReady& error) {
        return {error.number, error.cause};
    }
    return {};
}

std::ostream& operator<<(std::ostream& out, const Refusal& r) { return out << r.number << " [" << r.cause << "]"; }

// GoogleTest builds a new fixture for each test, so the scripts, links and outputs of one test
// live in a directory object that no other test shares.
class PrintersTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return directory.path() / name; }
    // An executable shell script.
    fs::path script(const std::string& name, const std::string& body) const {
        const fs::path path = file(name);
        // The unnamed stream is closed at the end of this statement, so the script is complete
        // before it is made executable and run. An existing file is overwritten, which lets a loop
        // give lp a new body for each case.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    TemporaryDirectory directory;
};

// ---------------------------------------------------------------------------
// The time limit

TEST(PrintTimeLimit, SecondsAboveNoneAndAtMostAnHour) {
    struct Case {
        std::optional<std::string> setting;
        std::optional<std::chrono::milliseconds> limit;
    };
    // An unset and an empty setting both give the default of 20 s. A decimal point is taken, so
    // "2.5" gives 2500 ms, while a sign, an exponent or a trailing blank gives nullopt; 3600 is
    // still allowed and 3601 is not.
    const Case cases[] = {
        {std::nullopt, 20s}, {"", 20s},      {"20", 20s},           {"2.5", 2500ms},     {"0.2", 200ms},
        {"3600", 3600s},     {"3601", {}},   {"0", {}},             {"-1", {}},          {"1e3", {}},
        {"20 ", {}},         {"abc", {}},    {".", {}},             {"1.2.3", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(printTimeLimit(c.setting), c.limit) << c.setting.value_or("(unset)");
    EXPECT_EQ(secondsText(20s), "20 s");
    EXPECT_EQ(secondsText(2500ms), "2.5 s");
}

TEST_F(PrintersTest, AHelperPastTheTimeLimitIsStopped) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
    };
    // A shell passes an ignored signal on to the programs it starts, so in the second case the
    // sleeps ignore SIGTERM as well. The exec in the third puts sleep in the shell's place,
    // leaving a single process to stop.
    const Case cases[] = {
        {"waits", {"sleep", "30"}},
        // One that will not stop is killed after a second's grace.
        {"ignores SIGTERM", {"sh", "-c", "trap '' TERM; sleep 30 & wait; sleep 30"}},
        // One that never reads its input is stopped too.
        {"reads nothing", {"sh", "-c", "exec sleep 30"}},
    };
    for (const Case& c : cases) {
        // The helpers sleep for 30 s, so an end within 15 s proves they were stopped, with ample
        // room for the limit, the grace and a slow machine.
        const auto started = std::chrono::steady_clock::now();
        // A MiB of input is more than a pipe usually holds, so the write to a helper that does not
        // read cannot complete; the limit has to cover writing as well as waiting.
        const CommandRun run = runCommand(c.command, std::string(1 << 20, 'x'), {200ms, -1});
        EXPECT_EQ(run.end, CommandRun::End::timedOut) << c.what;
        // Stopped, not waited for to the end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << c.what;
    }
    // This helper copies its input to its output, writes to its error stream and ends with 3. The
    // checks show that the streams are kept apart, that the message loses its line end, and that a
    // non-zero status still counts as exited.
    const CommandRun done = runCommand({"sh", "-c", "cat; echo said >&2; exit 3"}, "taken", {5s, -1});
    EXPECT_EQ(done.end, CommandRun::End::exited);
    EXPECT_EQ(done.status, 3);
    EXPECT_TRUE(done.tookInput);
    EXPECT_EQ(done.output, "taken");
    EXPECT_EQ(done.message, "said");
    EXPECT_EQ(runCommand({"/nonexistent/helper"}, "", {5s, -1}).end, CommandRun::End::notStarted);
}

// ---------------------------------------------------------------------------
// The print spooler, with an lp and an lpstat that answer as CUPS does

TEST_F(PrintersTest, TheSpoolerSaysWhyThePrinterIsNotReady) {
    struct Case {
        const char* what;
        std::string queue;
        std::string lp;      // the stand-in lp's script
        std::string lpstat;  // the stand-in lpstat's
        Refusal refusal;
    };
    const std::string serverRuns = "case $1 in -r) echo 'scheduler is running';; -H) echo /run/cups/cups.sock;; esac";
    const std::string noServer = "case $1 in -r) echo 'scheduler is not running';; -H) echo /run/cups/cups.sock;; esac";
    // Most lp scripts read all their input before failing, so the refusal comes from their message
    // and not from a broken pipe. The last exits with 0 without reading, and that status alone
    // must not pass for a delivery. A missing or silent server is a timeout, a queue that cannot
    // be found a device fault, and a refusal in lp's own words out of paper.
    const Case cases[] = {
        {"a queue that rejects jobs", "zpraw",
         "cat >/dev/null; echo 'lp: Destination \"zpraw\" is not accepting jobs.' >&2; exit 1", serverRuns,
         {errnum::outOfPaper, "queue zpraw is not accepting jobs"}},
        {"no such queue", "nosuchqueue",
         "cat >/dev/null; echo 'lp: Error - The printer or class does not exist.' >&2; exit 1", serverRuns,
         {errnum::deviceFault, "no such queue: nosuchqueue"}},
        // lp says the same when no server answers; lpstat tells them apart.
        {"no print server", "zpraw",
         "cat >/dev/null; echo 'lp: Error - The printer or class does not exist.' >&2; exit 1", noServer,
         {errnum::deviceTimeout, "no print server at /run/cups/cups.sock"}},
        {"no default queue", "", "cat >/dev/null; echo 'lp: Error - No default destination.' >&2; exit 1", serverRuns,
         {errnum::deviceFault, "no default queue"}},
        {"no scheduler", "zpraw", "cat >/dev/null; echo 'lp: Scheduler is not running.' >&2; exit 1", serverRuns,
         {errnum::deviceTimeout, "no print server at /run/cups/cups.sock"}},
        {"a server that never answers", "zpraw", "sleep 30", serverRuns,
         {errnum::deviceTimeout, "the print server did not answer within 0.3 s"}},
        {"any other refusal, in lp's words", "zpraw",
         "cat >/dev/null; echo 'lp: Error - The job is too large.' >&2; exit 1", serverRuns,
         {errnum::outOfPaper, "The job is too large"}},
        {"lp ends before it took the job", "zpraw", "exit 0", serverRuns,
         {errnum::deviceFault, "SPOOLER did not take the whole job"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path lp = script("lp", c.lp);
        const fs::path lpstat = script("lpstat", c.lpstat);
        SpoolerSetup setup = SpoolPrinter::cupsSetup(c.queue, 300ms);
        // Only the program is replaced; the rest of the command stays as cupsSetup made it for the
        // queue.
        setup.command.front() = lp.string();
        setup.lpstat = lpstat.string();
        SpoolPrinter printer(setup);
        printer.send(std::string(1 << 20, 'x'));  // more than a pipe holds
        Refusal expected = c.refusal;
        if (const auto at = expected.cause.find("SPOOLER"); at != std::string::npos)
            expected.cause.replace(at, 7, lp.string());
        EXPECT_EQ(refusalOf(printer), expected);
        EXPECT_TRUE(printer.hasPendingJob()) << "the job is kept for the retry";
    }
}

TEST_F(PrintersTest, ASpoolerIsLookedForInTheSystemsDirectoriesOnlyAndAMissingOneIsSaidInPlainWords) {
    // A spooler on PATH is never the one run: lp comes from the system's
    // own directories, and a name they lack is not installed.
    const fs::path planted = script("zp-test-spooler", "echo planted > \"" + file("ran").string() + "\"");
    const char* path = std::getenv("PATH");
    // The value is copied because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    const std::string saved = path != nullptr ? path : "";
    ::setenv("PATH", planted.parent_path().c_str(), 1);
    SpoolerSetup setup = SpoolPrinter::cupsSetup("zpraw", 5s);
    setup.command.front() = "zp-test-spooler";
    SpoolPrinter printer(setup);
    printer.send("JOB\r\n");
    // finish has to run while PATH still leads to the planted script, otherwise the test would
    // prove nothing; hence the refusal is stored here and compared once PATH is back.
    const Refusal refusal = refusalOf(printer);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(refusal, (Refusal{errnum::deviceFault, "zp-test-spooler is not installed"}));
    // The planted script makes this file when it runs, so its absence shows that the script was
    // not started.
    EXPECT_FALSE(fs::exists(file("ran")));
}

TEST_F(PrintersTest, ADeliveryNamesTheQueueItsPagesAndAStoppedQueue) {
    struct Case {
        const char* what;
        std::string queue;
        std::string lpstat;
        Delivery delivery;
    };
    // The lpstat script for the default queue answers -p only for office, so that case passes only
    // if the name learned from -d is used in the next question. When lpstat fails, the job still
    // counts as delivered, under the general name and as not held.
    const Case cases[] = {
        {"a queue that prints", "zpraw", "case $1 in -p) echo 'printer zpraw is idle.  enabled since today';; esac",
         {"zpraw", 2, false}},
        {"a stopped queue holds the job", "zpraw",
         "case $1 in -p) printf 'printer zpraw disabled since today -\\n\\tPaused\\n';; esac", {"zpraw", 2, true}},
        {"the default queue by its name", "",
         "case $1 in -d) echo 'system default destination: office';; "
         "-p) [ \"$2\" = office ] && echo 'printer office disabled since today -';; esac",
         {"office", 2, true}},
        {"a server that cannot tell", "", "exit 1", {"the default queue", 2, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpoolerSetup setup = SpoolPrinter::cupsSetup(c.queue, 5s);
        // The script appends, so the jobs of all four cases gather in one file, and the check
        // after the loop would show a job that was lost, sent twice or altered.
        setup.command.front() = script("lp", "cat >> \"" + file("printed").string() + "\"").string();
        setup.lpstat = script("lpstat", c.lpstat).string();
        SpoolPrinter printer(setup);
        printer.usePitchCodes(kCodes);
        // Before a delivery the default queue has only its general name; its real one appears in
        // the Delivery, after lpstat was asked.
        EXPECT_EQ(printer.destination(), c.queue.empty() ? "the default queue" : c.queue);
        printer.send(kJob);
        EXPECT_EQ(printer.finish(), c.delivery);
        EXPECT_FALSE(printer.hasPendingJob());
    }
    EXPECT_EQ(fileText(file("printed")), kJob + kJob + kJob + kJob);
}

// ---------------------------------------------------------------------------
// The printer as a device or a file

TEST_F(PrintersTest, NothingIsWrittenThroughALinkNorToARegularFileForADevice) {
    std::ofstream(file("kept")) << "KEEP\n";
    fs::create_symlink(file("kept"), file("link.prn"));
    // The target does not exist, so a plain open that creates files would make it through the
    // link; the check for nowhere after the loop would show that.
    fs::create_symlink(file("nowhere"), file("dangling.prn"));
    // No process reads this FIFO. A non-blocking open for writing then fails with ENXIO, the "no
    // such device or address" of its case, where a blocking open would wait for a reader.
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    fs::create_directory(file("directory"));
    using Kind = DevicePrinter::Kind;
    struct Case {
        const char* what;
        fs::path path;
        Kind kind;
        Refusal refusal;
    };
    // A link is judged by kind: in a file's place the link itself is refused, while a device is
    // looked up through it and its target is judged, so link.prn fails there as a regular file. On
    // Linux /dev/full fails each write with ENOSPC, which is reported as out of paper.
    const Case cases[] = {
        {"a link in the file's place", file("link.prn"), Kind::appendedFile,
         {errnum::deviceFault, file("link.prn").string() + ": a symbolic link; nothing is written through one"}},
        {"a link to nowhere in the file's place", file("dangling.prn"), Kind::appendedFile,
         {errnum::deviceFault, file("dangling.prn").string() + ": a symbolic link; nothing is written through one"}},
        {"a FIFO in the file's place", file("fifo"), Kind::appendedFile,
         {errnum::deviceFault, file("fifo").string() + ": no such device or address"}},
        {"a missing directory of the file", file("missing/report.prn"), Kind::appendedFile,
         {errnum::deviceFault, file("missing").string() + ": no such directory"}},
        {"a regular file as the device", file("kept"), Kind::device,
         {errnum::deviceFault, file("kept").string() + ": a regular file, not a device"}},
        {"a link to a regular file as the device", file("link.prn"), Kind::device,
         {errnum::deviceFault, file("link.prn").string() + ": a regular file, not a device"}},
        {"a directory as the device", file("directory"), Kind::device,
         {errnum::deviceFault, file("directory").string() + ": a directory"}},
        {"a missing device", "/dev/zp-no-printer", Kind::device, {errnum::deviceFault, "/dev/zp-no-printer: no such device"}},
        {"a full device", "/dev/full", Kind::device, {errnum::outOfPaper, "/dev/full: no space left on device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevicePrinter printer(c.path, c.kind, 5s);
        printer.send("REPORT\r\n");
        EXPECT_EQ(refusalOf(printer), c.refusal);
    }
    EXPECT_EQ(fileText(file("kept")), "KEEP\n");
    EXPECT_FALSE(fs::exists(file("nowhere")));
    EXPECT_FALSE(fs::exists(file("missing")));
}

TEST_F(PrintersTest, ADeviceIsReachedThroughALinkAndOneThatTakesNothingTimesOut) {
    ASSERT_EQ(::mkfifo(file("lp0").c_str(), 0600), 0);
    fs::create_symlink(file("lp0"), file("printer"));  // as the system names devices
    // The read end must be open before the printer opens the FIFO for writing. With O_NONBLOCK
    // this open returns at once though there is no writer yet, which matters because one thread
    // serves both ends.
    const int reader = ::open(file("lp0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    DevicePrinter printer(file("printer"), DevicePrinter::Kind::device, 300ms);
    printer.usePitchCodes(kCodes);
    printer.send(kJob);
    // The job is small enough to wait in the FIFO, so finish succeeds before anything is read. The
    // Delivery names the link, as it was given, and not lp0.
    EXPECT_EQ(printer.finish(), (Delivery{file("printer").string(), 2, false}));
    std::string got(kJob.size() + 1, '\0');
    EXPECT_EQ(::read(reader, got.data(), got.size()), static_cast<ssize_t>(kJob.size()));

    // The reader takes nothing more: more than the FIFO holds never goes in.
    printer.send(std::string(1 << 20, 'x'));
    EXPECT_EQ(refusalOf(printer),
              (Refusal{errnum::deviceTimeout, "the printer " + file("printer").string() + " did not answer within 0.3 s"}));
    ::close(reader);
}

// ---------------------------------------------------------------------------
// PDF files

class PdfPrinterTest : public PrintersTest {
protected:
    // The real renderer, from the directory that the build passes in ZP_BIN_DIR; the failure cases
    // put a script or a missing path in its place.
    fs::path renderer = fs::path(ZP_BIN_DIR) / "zppdf";
    // The files of the directory, hidden ones too.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory.path())) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }
    // With position 0 rfind can match only at the very start, which makes this a test for a
    // prefix.
    static bool isPdf(const fs::path& path) { return fileText(path).rfind("%PDF-", 0) == 0; }
};

TEST(PdfFileNames, PercentDStandsForTheNumber) {
    EXPECT_EQ(PdfPrinter::fileForNumber("/srv/r-%d.pdf", 7), "/srv/r-7.pdf");
    // The pattern is read from left to right and %% is taken as a pair: here it leaves one %, and
    // both %d become 3. A % before another letter or at the end stays as it is.
    EXPECT_EQ(PdfPrinter::fileForNumber("100%%-%d-%d.pdf", 3), "100%-3-3.pdf");
    EXPECT_EQ(PdfPrinter::fileForNumber("plain.pdf", 3), "plain.pdf");
    EXPECT_EQ(PdfPrinter::fileForNumber("odd%s%", 3), "odd%s%");
    EXPECT_TRUE(PdfPrinter::numbered("r-%d.pdf"));
    EXPECT_FALSE(PdfPrinter::numbered("r-%%d.pdf"));
    EXPECT_FALSE(PdfPrinter::numbered("plain.pdf"));
}

TEST_F(PdfPrinterTest, EachReportANewFileNeverOneThatIsThere) {
    std::ofstream(file("r-1.pdf")) << "OLD\n";
    // The link leads nowhere, so a check that follows links would take the number 2 for free. It
    // has to count as taken, which makes 3 the first number used.
    fs::create_symlink(file("elsewhere.pdf"), file("r-2.pdf"));
    PdfPrinter printer(file("r-%d.pdf").string(), renderer, 30s);
    printer.usePitchCodes(kCodes);
    EXPECT_EQ(printer.destination(), file("r-%d.pdf").string());
    for (const char* expected : {"r-3.pdf", "r-4.pdf"}) {
        printer.send(kJob);
        EXPECT_EQ(printer.finish(), (Delivery{file(expected).string(), 2, false}));
        EXPECT_TRUE(isPdf(file(expected))) << expected;
    }
    EXPECT_EQ(fileText(file("r-1.pdf")), "OLD\n");
    EXPECT_TRUE(fs::is_symlink(file("r-2.pdf")));
    EXPECT_FALSE(fs::exists(file("elsewhere.pdf")));
    // No temporary file is left.
    EXPECT_EQ(names(), (std::vector<std::string>{"r-1.pdf", "r-2.pdf", "r-3.pdf", "r-4.pdf"}));
}

TEST_F(PdfPrinterTest, ANameThatIsTakenKeepsTheJobForTheRetry) {
    std::ofstream(file("report.pdf")) << "OLD\n";
    fs::create_symlink(file("elsewhere.pdf"), file("linked.pdf"));
    PdfPrinter printer(file("report.pdf").string(), renderer, 30s);
    printer.usePitchCodes(kCodes);
    printer.send(kJob);
    EXPECT_EQ(refusalOf(printer),
              (Refusal{errnum::deviceFault, file("report.pdf").string() + " is there already (%d in the name numbers the files)"}));
    EXPECT_EQ(fileText(file("report.pdf")), "OLD\n");
    // The operator moves the old file away and tries again.
    fs::rename(file("report.pdf"), file("old.pdf"));
    // send is not called again: finish prints the job that the refusal left pending.
    EXPECT_EQ(printer.finish(), (Delivery{file("report.pdf").string(), 2, false}));
    EXPECT_TRUE(isPdf(file("report.pdf")));

    PdfPrinter linked(file("linked.pdf").string(), renderer, 30s);
    linked.send(kJob);
    EXPECT_EQ(refusalOf(linked),
              (Refusal{errnum::deviceFault, file("linked.pdf").string() + ": a symbolic link; nothing is written through one"}));
    EXPECT_FALSE(fs::exists(file("elsewhere.pdf")));
    EXPECT_EQ(names(), (std::vector<std::string>{"linked.pdf", "old.pdf", "report.pdf"}));
}

TEST_F(PdfPrinterTest, ARendererThatFailsOrHangsIsAPrinterNotReady) {
    struct Case {
        const char* what;
        std::string pattern;
        fs::path renderer;
        Refusal refusal;
    };
    // script writes its file while this table is built, so nofont and hangs are in the directory
    // from the start and are the only names expected at the end. The "zppdf: " before the
    // renderer's message is taken off in the cause.
    const Case cases[] = {
        {"a missing directory", file("missing/r-%d.pdf").string(), renderer,
         {errnum::deviceFault, file("missing").string() + ": no such directory"}},
        {"%d in a directory's name", file("r-%d/report.pdf").string(), renderer,
         {errnum::deviceFault, file("r-%d/report.pdf").string() + ": %d stands only in the file's name"}},
        {"no renderer", file("r.pdf").string(), "/nonexistent/zppdf",
         {errnum::deviceFault, "the PDF renderer zppdf is missing: /nonexistent/zppdf"}},
        {"a renderer without its font", file("r.pdf").string(),
         script("nofont", "cat >/dev/null; echo 'zppdf: no monospace font: install it' >&2; exit 1"),
         {errnum::deviceFault, "no monospace font: install it"}},
        {"a renderer that hangs", file("r.pdf").string(), script("hangs", "exec sleep 30"),
         {errnum::deviceTimeout, "the PDF renderer did not finish within 0.3 s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfPrinter printer(c.pattern, c.renderer, 300ms);
        printer.send(kJob);
        EXPECT_EQ(refusalOf(printer), c.refusal);
        EXPECT_FALSE(fs::exists(file("r.pdf")));
    }
    // Nothing half-made is left behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"hangs", "nofont"}));
}

// ---------------------------------------------------------------------------
// ZP_PRINTER and ZP_PRINT_TIMEOUT

TEST_F(PrintersTest, ASettingThatCannotWorkSaysWhyAtEachReport) {
    struct Case {
        std::optional<std::string> printer, limit;
        std::string cause;
    };
    // A setting that cannot work still gives a printer, and the cause comes out at finish as a
    // device fault, like that of a missing queue. In the first case the queue's name is usable and
    // only the limit is wrong.
    const Case cases[] = {
        {"zpraw", "soon", "ZP_PRINT_TIMEOUT is not a number of seconds from 0.001 to 3600: soon"},
        {"file:", std::nullopt, "ZP_PRINTER=file: names no file"},
        {"pdf:", std::nullopt, "ZP_PRINTER=pdf: names no file"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Printer> printer = printerForSetting(c.printer, c.limit);
        printer->send("JOB\r\n");
        EXPECT_EQ(refusalOf(*printer), (Refusal{errnum::deviceFault, c.cause})) << *c.printer;
    }
    EXPECT_NE(dynamic_cast<PdfPrinter*>(printerForSetting("pdf:" + file("r-%d.pdf").string(), "5").get()), nullptr);
    EXPECT_EQ(printerForSetting("pdf:" + file("r-%d.pdf").string(), std::nullopt)->destination(),
              file("r-%d.pdf").string());
    // A value without file: or pdf: before it is taken as a queue's name, and an unset one means
    // the default queue.
    EXPECT_EQ(printerForSetting("zpraw", "2")->destination(), "zpraw");
    EXPECT_EQ(printerForSetting(std::nullopt, std::nullopt)->destination(), "the default queue");
}

}  // namespace
}  // namespace zp
