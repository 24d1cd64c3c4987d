/*
 * Tests the health check of an installation by making a real demo installation in a temporary
 * directory, spoiling one thing in it and comparing the findings. The fixture keeps the
 * surroundings of the check (environment, mount table lines, answers of lpstat) in members, and
 * examine() turns them into a file and callbacks for examineInstallation. A test therefore changes
 * members and files first and calls examine() last. Two tests walk through tables of cases, where
 * a fault must give exactly one finding. The last two tests run doctorCommand itself and check its
 * exit status and printed text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "library/encoding.h"
#include "platform/files/bytes.h"
#include "polling/layouts.h"
#include "store_files/layouts.h"
#include "tests/support/program_fixture.h"
#include "tools/commands.h"
#include "tools/doctor.h"
#include "tools/mount_table.h"
#include "tools/program_source.h"

namespace zp::tools {
namespace {

using testing::fileBytes;
using testing::putFile;

namespace fs = std::filesystem;

std::string hostName() {
    // The array starts zeroed and gethostname may fill at most 255 of its 256 bytes, so the name
    // ends in a zero byte even when a long one is cut short.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// A process number that is surely no running process: a child that has ended.
long endedProcess() {
    const pid_t child = ::fork();
    // _exit ends the child without running exit handlers or flushing the output buffers it
    // inherited, which would otherwise print the test's pending output twice.
    if (child == 0) ::_exit(0);
    // The child has to be waited for: until then it stays in the process table as a zombie and its
    // number still counts as an existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A demo installation with programs of its own that nobody else may change,
// a printer file, a private TMPDIR, a mount table of one local disk and an
// lpstat that answers as it is told.
class DoctorTest : public ::testing::Test {
public:  // the cases of a table change the installation through it
    // The order matters: the programs must lie in bin() before initCommand runs, since
    // --programs-from sends it there for them.
    DoctorTest() {
        // Set explicitly so that the starting mode does not depend on how the temporary directory
        // was made; 0755 leaves writing to the owner alone.
        fs::permissions(root.path(), fs::perms(0755));
        fs::create_directory(bin());
        for (const std::string& program : suitePrograms()) {
            putFile(bin() / program, Bytes{'#', '!'});
            fs::permissions(bin() / program, fs::perms(0755));
        }
        std::ostringstream out, err;
        // The ASSERT macros return from the function they stand in and cannot be used in a
        // constructor, so a failed init is recorded with ADD_FAILURE and its error text.
        if (initCommand({"--demo", "--programs-from", bin().string(), suite().string()}, out, err) != 0)
            ADD_FAILURE() << err.str();
        environment = {{"ZP_PRINTER", "file:" + (root.path() / "printed").string()}, {"TMPDIR", root.path().string()}};
        // A single line for / covers every absolute path, so the data directory counts as lying on
        // a local ext4 disk until a test adds a nearer mount.
        mounts = {"22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw"};
    }
    fs::path suite() const { return root.path() / "suite"; }
    fs::path bin() const { return root.path() / "bin"; }
    fs::path data() const { return suite() / "data"; }

    // Builds the setup anew from the members at each call, so a test may change them and examine
    // again. The callbacks capture this and read the members when they are called, not when they
    // are made.
    std::vector<DoctorFinding> examine() {
        std::string table;
        for (const std::string& line : mounts) table += line + "\n";
        putFile(root.path() / "mountinfo", Bytes(table.begin(), table.end()));
        DoctorSetup setup;
        setup.installation = suite();
        setup.mountTable = root.path() / "mountinfo";
        // Looks only in the map, so a variable that the test process happens to have does not
        // reach the check this way; a name missing from the map counts as unset.
        setup.environment = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            if (found == environment.end()) return std::nullopt;
            return found->second;
        };
        setup.run = [this](const std::vector<std::string>& command) {
            std::string key;
            // Joins the words with single blanks, so that {"lpstat", "-a", "office"} is looked up
            // as "lpstat -a office". Keys in the lpstat map must be spelled the same way.
            for (const std::string& word : command) key += (key.empty() ? "" : " ") + word;
            const auto found = lpstat.find(key);
            // Comes before the use of found: with the program absent, the answer is a default
            // CommandAnswer even if the map holds one for this command.
            if (!lpstatInstalled) return CommandAnswer{};
            // A question that the test gave no answer for fails with status 1, and the text
            // repeats the command, so a finding that quotes it shows which answer was lacking.
            if (found == lpstat.end()) return CommandAnswer{true, 1, "lpstat: no answer for " + key};
            return found->second;
        };
        return examineInstallation(setup);
    }

    // Every line as zpctl doctor prints it, for the failure messages.
    static std::string lines(const std::vector<DoctorFinding>& findings) {
        std::string text;
        for (const DoctorFinding& f : findings) text += f.subject + ": " + f.text + (f.fault ? "\n" : " (note)\n");
        return text;
    }

    testing::TemporaryDirectory root;
    std::map<std::string, std::string> environment;
    // Lines without their line ends, which examine() adds. Their order is kept, and it counts: of
    // two mounts on the same point the later one hides the earlier.
    std::vector<std::string> mounts;
    // Answers by whole command line; each holds whether the program could be run, its exit status
    // and its output.
    std::map<std::string, CommandAnswer> lpstat;
    bool lpstatInstalled = true;
};

// The ground for the tables below: a single finding can be put down to a case's fault only because
// the untouched installation gives none.
TEST_F(DoctorTest, AFreshInstallationIsWell) {
    const std::vector<DoctorFinding> findings = examine();
    EXPECT_TRUE(findings.empty()) << lines(findings);
}

// The data directory's mount, as /proc/self/mountinfo would list it.
TEST_F(DoctorTest, EachKindOfMountGivesItsFinding) {
    // The mount table lists resolved paths, so symbolic links on the way to the temporary
    // directory are resolved here; otherwise the case's line might not match the data directory.
    const std::string at = fs::canonical(data()).string();
    // Each line mounts something exactly on the data directory. Some carry two options that have a
    // finding of their own elsewhere in the table, such as nounix beside nobrl; the text expected
    // there shows which one is reported.
    const struct {
        const char* name;
        std::string line;
        const char* finding;  // nullptr: locks that reach every station
    } cases[] = {
        {"ext4", "40 22 8:2 / " + at + " rw,noatime - ext4 /dev/sdb1 rw,errors=remount-ro", nullptr},
        {"nfs with the lock manager", "40 22 0:50 /export " + at + " rw,relatime shared:1 - nfs srv:/export rw,vers=3,proto=tcp,local_lock=none,addr=10.0.0.2", nullptr},
        {"nfs4", "40 22 0:50 / " + at + " rw,relatime - nfs4 srv:/ rw,vers=4.2,sec=sys,local_lock=none", nullptr},
        {"nfs with nolock", "40 22 0:50 /export " + at + " rw,relatime - nfs srv:/export rw,vers=3,nolock,proto=tcp,local_lock=all", "an NFS mount with nolock"},
        {"nfs with local_lock=posix", "40 22 0:50 /export " + at + " rw - nfs srv:/export rw,vers=3,local_lock=posix", "local_lock=posix"},
        {"cifs with nobrl", "40 22 0:51 / " + at + " rw,relatime - cifs //srv/zp rw,vers=3.1.1,cache=strict,nounix,nobrl", "with nobrl"},
        {"cifs with posix", "40 22 0:51 / " + at + " rw,relatime - cifs //srv/zp rw,vers=3.1.1,cache=strict,posix,serverino", nullptr},
        {"cifs without POSIX extensions", "40 22 0:51 / " + at + " rw - cifs //srv/zp rw,vers=3.0,cache=strict,nounix", "without POSIX extensions"},
        {"cifs with cache=loose", "40 22 0:51 / " + at + " rw - cifs //srv/zp rw,vers=3.1.1,cache=loose,posix", "cache=loose"},
        {"fuse.sshfs", "40 22 0:52 / " + at + " rw,nosuid,nodev,relatime - fuse.sshfs ana@srv:/srv/zp rw,user_id=0,group_id=0", "a FUSE (sshfs) mount"},
        {"tmpfs", "40 22 0:53 / " + at + " rw - tmpfs tmpfs rw,size=1024k", "in memory (tmpfs)"},
        {"read-only", "40 22 8:2 / " + at + " ro,relatime - ext4 /dev/sdb1 ro", "mounted read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The line for / stays, as in a real table. The case's mount point is the longer match for
        // the data directory, so its line decides the outcome.
        mounts = {"22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw", c.line};
        const std::vector<DoctorFinding> findings = examine();
        if (c.finding == nullptr) {
            EXPECT_TRUE(findings.empty()) << lines(findings);
            continue;
        }
        // Exactly one finding is expected even where two options of the mount are unfavourable.
        // The check is an ASSERT because findings[0] is read right after it.
        ASSERT_EQ(findings.size(), 1u) << lines(findings);
        EXPECT_EQ(findings[0].subject, "data");
        EXPECT_TRUE(findings[0].fault);
        EXPECT_NE(findings[0].text.find(c.finding), std::string::npos) << lines(findings);
        EXPECT_NE(findings[0].text.find(" at " + at), std::string::npos) << "names the mount";
    }
}

TEST_F(DoctorTest, TheMountTableIsReadAsTheKernelWritesIt) {
    // A blank in a mount point is \040; a mount over another hides it; a
    // longer mount point only covers the paths below it.
    const std::vector<Mount> table = parseMountInfo(
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /srv/zp\\040share rw - nfs a:/x rw,nolock\n"
        "31 22 0:41 / /srv/zp\\040share rw,relatime master:3 - nfs4 a:/y rw\n"
        "32 22 0:42 / /srv/zp rw - cifs //s/z rw,nobrl\n"
        "not a mount line\n");
    // Five lines go in and four mounts come out: the line that is no mount line is skipped, and
    // the ones before it are kept.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[1].mountPoint, fs::path("/srv/zp share"));
    // Mounts 30 and 31 have the same mount point, so the later one wins and the answer is nfs4,
    // not nfs. The mount on /srv/zp does not cover this path, as "zp share" is a different
    // directory name.
    EXPECT_EQ(mountOf(table, "/srv/zp share/data")->type, "nfs4");
    EXPECT_EQ(mountOf(table, "/srv/zp/data")->type, "cifs");
    // The text /srv/zpx begins with /srv/zp, but the path does not lie below it. Comparing plain
    // text would give cifs here; comparing whole path components falls back to / and gives ext4.
    EXPECT_EQ(mountOf(table, "/srv/zpx")->type, "ext4");
    // A mount point is itself covered by its mount, not just the paths below it.
    EXPECT_EQ(mountOf(table, "/srv/zp")->source, "//s/z");
}

// Each case spoils one thing through its function, then the check must give one finding with the
// expected subject and part of its text. To add a case, add a row whose change causes no second
// finding; what it creates outside the suite directory must be removed in the loop.
TEST_F(DoctorTest, EachInstallationFaultGivesItsFinding) {
    // The names of temporary files carry a host and a process number, so both are found at run
    // time. The cases that need them capture them by reference, which is sound as the table does
    // not outlive this function.
    const std::string host = hostName();
    const long gone = endedProcess();
    const struct {
        const char* name;
        std::function<void(DoctorTest&)> fault;
        const char* subject;
        const char* finding;
        // Rows that leave this out expect a fault. The save in progress is the one row that sets
        // it to false, because its process, this test itself, is still running.
        bool isFault = true;
    } cases[] = {
        {"a data directory everyone may write", [](DoctorTest& t) { fs::permissions(t.data(), fs::perms(0777)); },
         "data", "may be written by every user (mode 0777)"},
        {"an installation everyone may write", [](DoctorTest& t) { fs::permissions(t.suite(), fs::perms(0777)); },
         "", "may be written by every user"},
        {"a program others may change",
         [](DoctorTest& t) { fs::permissions(t.suite() / ".zp-programs" / "zp0005", fs::perms(0775)); }, "zp0005",
         "may be changed by other users"},
        {"a program directory others may write",
         [](DoctorTest& t) { fs::permissions(t.suite() / ".zp-programs", fs::perms(0777)); }, ".zp-programs",
         "may be written by other users"},
        {"a program missing", [](DoctorTest& t) { fs::remove(t.suite() / "zp0150"); }, "zp0150", "missing"},
        {"a program of a build directory",
         [](DoctorTest& t) {
             // CMakeCache.txt goes into build and the program into build/bin, so the mark of a
             // build directory lies one level above the directory that the link leads to.
             fs::create_directories(t.root.path() / "build" / "bin");
             putFile(t.root.path() / "build" / "CMakeCache.txt", Bytes{});
             putFile(t.root.path() / "build" / "bin" / "zp0000", Bytes{'#'});
             fs::permissions(t.root.path() / "build" / "bin" / "zp0000", fs::perms(0755));
             // The installed program has to go first, as create_symlink fails when the name
             // already exists.
             fs::remove(t.suite() / "zp0000");
             fs::create_symlink(t.root.path() / "build" / "bin" / "zp0000", t.suite() / "zp0000");
         },
         "zp0000", "leads into the build directory"},
        {"an interrupted rewrite",
         [&](DoctorTest& t) { putFile(t.data() / (".zp-commit-" + host + "-" + std::to_string(gone) + "-1"), Bytes{}); },
         "data/.zp-commit-", "an interrupted rewrite of several files of process"},
        {"a temporary file left behind",
         [&](DoctorTest& t) { putFile(t.data() / (".ZPD050.zp-tmp-" + host + "-" + std::to_string(gone) + "-4"), Bytes{}); },
         "data/.ZPD050.zp-tmp-", "which is no longer running"},
        {"a temporary file of another machine",
         [](DoctorTest& t) { putFile(t.data() / ".ZPD050.zp-tmp-back-office-2-812-3", Bytes{}); },
         "data/.ZPD050.zp-tmp-", "of process 812 on back-office-2 (user"},
        {"a save in progress",
         [&](DoctorTest& t) { putFile(t.data() / (".ZPD050.zp-tmp-" + host + "-" + std::to_string(::getpid()) + "-1"), Bytes{}); },
         "data/.ZPD050.zp-tmp-", "a save still in progress; nothing to do", false},
        {"a data file cut short",
         [](DoctorTest& t) {
             Bytes file = fileBytes(t.data() / "ZPD050");
             // Three bytes fewer than a whole number of 256-byte records can never be a multiple
             // of 256, however many records the demo file has.
             file.resize(file.size() - 3);
             putFile(t.data() / "ZPD050", file);
         },
         "data/ZPD050", "not a whole number of records of 256"},
        {"a store directory cut short",
         [](DoctorTest& t) {
             Bytes file = fileBytes(t.data() / "ZPD010");
             // One byte too many instead of too few: the length is again no whole number of
             // records.
             file.push_back(' ');
             putFile(t.data() / "ZPD010", file);
         },
         "data/ZPD010", "not a whole number of records"},
        {"a one-record file with two",
         [](DoctorTest& t) {
             Bytes file = fileBytes(t.data() / "ZPD006");
             // A separate copy, because inserting a vector's own range into itself is not allowed:
             // growing it may move the bytes the iterators point to.
             const Bytes once = file;
             file.insert(file.end(), once.begin(), once.end());
             putFile(t.data() / "ZPD006", file);
         },
         "data/ZPD006", "2 records, more than the 1 its layout has"},
        {"polling parameters longer than any file type",
         [](DoctorTest& t) { putFile(t.data() / "ZPD055.009", Bytes(6 * polling::recordLength, ' ')); }, "data/ZPD055.009",
         "more than the 5 its layout has"},
        {"a link in place of a data file",
         [](DoctorTest& t) {
             // The file is removed first to free its name. Nothing in this test creates the link's
             // target, so the finding has to come from the link itself and not from contents
             // behind it.
             fs::remove(t.data() / "ZPDPCT");
             fs::create_symlink(t.root.path() / "elsewhere", t.data() / "ZPDPCT");
         },
         "data/ZPDPCT", "a symbolic link in place of a data file"},
        {"a drive path that names no directory",
         [](DoctorTest& t) {
             Bytes drives = fileBytes(t.suite() / "ZPD000");
             // The view writes into drives itself, so the file put back differs from the demo file
             // in this field alone. The literal stands for the word ledger and one backslash.
             RecordView(drives).setText(driveSpecRecord::accountingPath, "ledger\\");
             putFile(t.suite() / "ZPD000", drives);
         },
         "ZPD000", "the accounting path \"ledger\\\" names no directory"},
        {"a journal others may read",
         [](DoctorTest& t) {
             putFile(t.data() / "ZPDAUDIT", Bytes{'{', '}', '\n'});
             // Set after the file is written, so the umask has no say in the mode that the finding
             // quotes.
             fs::permissions(t.data() / "ZPDAUDIT", fs::perms(0644));
         },
         "data/ZPDAUDIT", "has mode 0644 (0640 expected, or 0660 for the group of the operators)"},
        {"a printer file in no directory",
         [](DoctorTest& t) { t.environment["ZP_PRINTER"] = "file:" + (t.root.path() / "no" / "such").string(); },
         "the printer", "cannot be written"},
        {"a printer device that is not there",
         [](DoctorTest& t) { t.environment["ZP_PRINTER"] = "/dev/zp-no-such-printer"; }, "the printer",
         "which is not there"},
        {"a queue that does not accept jobs",
         [](DoctorTest& t) {
             t.environment["ZP_PRINTER"] = "office";
             // The finding quotes this answer in brackets after its own words, so the
             // administrator sees the reason that CUPS gives.
             t.lpstat["lpstat -a office"] = {true, 0, "office not accepting requests since Sat 02 Jan 2027 - paper jam\n"};
         },
         "the printer", "the CUPS queue office does not accept jobs (office not accepting requests"},
        {"a queue that is disabled",
         [](DoctorTest& t) {
             t.environment["ZP_PRINTER"] = "office";
             // The queue must accept jobs here for the case to be about printing: accepting
             // (lpstat -a) and printing (lpstat -p) are separate states in CUPS, and a disabled
             // queue may still take jobs in.
             t.lpstat["lpstat -a office"] = {true, 0, "office accepting requests since Sat 02 Jan 2027\n"};
             t.lpstat["lpstat -p office"] = {true, 0, "printer office disabled since Sat 02 Jan 2027 -\n\treason unknown\n"};
         },
         "the printer", "does not print them (disabled); cupsenable office"},
        {"an unknown queue",
         [](DoctorTest& t) {
             t.environment["ZP_PRINTER"] = "lobby";
             // The command itself fails with status 1, and the finding passes on its error text
             // where the state of the queue would stand.
             t.lpstat["lpstat -a lobby"] = {true, 1, "lpstat: Invalid destination name in list \"lobby\".\n"};
         },
         "the printer", "the CUPS queue lobby does not accept jobs (lpstat: Invalid destination"},
        {"no default queue",
         [](DoctorTest& t) {
             t.environment.erase("ZP_PRINTER");
             // With ZP_PRINTER unset the default queue is asked for with lpstat -d. There is none
             // here, although the command succeeds with status 0, so the text of the answer has to
             // be read.
             t.lpstat["lpstat -d"] = {true, 0, "no system default destination\n"};
         },
         "the printer", "CUPS has no default queue"},
        {"no cups-client", [](DoctorTest& t) {
             t.environment["ZP_PRINTER"] = "office";
             // No answer is put in the map, since the run callback returns before using it.
             t.lpstatInstalled = false;
         },
         "the printer", "install cups-client"},
        {"a queue name that is an option", [](DoctorTest& t) { t.environment["ZP_PRINTER"] = "-h"; }, "the printer",
         "is no CUPS queue name"},
        {"a common block in a shared directory",
         [](DoctorTest& t) {
             fs::create_directory(t.root.path() / "shared");
             // create_directory applies the umask, which commonly takes away writing for others,
             // so the full mode is set in a second step.
             fs::permissions(t.root.path() / "shared", fs::perms(0777));
             // The file ZPCOMMON is not created: the finding is about the directory that would
             // hold it.
             t.environment["ZP_COMMON"] = (t.root.path() / "shared" / "ZPCOMMON").string();
         },
         "shared", "ZP_COMMON names a file in a directory that other users may write to"},
        {"a TMPDIR that is not there",
         [](DoctorTest& t) { t.environment["TMPDIR"] = (t.root.path() / "gone").string(); }, "gone",
         "TMPDIR names a directory where zp0copyr cannot make the common block's directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on an installation of its own.
        fs::remove_all(suite());
        // build and shared are the directories that cases make outside the suite directory. bin()
        // stays, as the next init takes its programs from there.
        fs::remove_all(root.path() / "build");
        fs::remove_all(root.path() / "shared");
        std::ostringstream out, err;
        ASSERT_EQ(initCommand({"--demo", "--programs-from", bin().string(), suite().string()}, out, err), 0);
        // Assigned as a whole, which also drops names a case added, such as ZP_COMMON, and brings
        // back ZP_PRINTER where a case erased it.
        environment = {{"ZP_PRINTER", "file:" + (root.path() / "printed").string()}, {"TMPDIR", root.path().string()}};
        lpstat.clear();
        lpstatInstalled = true;
        // Runs after all the resets and before examine(), so the case's change is the only
        // difference from a fresh installation.
        c.fault(*this);
        const std::vector<DoctorFinding> findings = examine();
        ASSERT_EQ(findings.size(), 1u) << lines(findings);
        // A row whose subject has no text is about the suite directory itself, whose path is known
        // only at run time.
        const std::string subject = c.subject[0] == '\0' ? suite().string() : c.subject;
        // Subjects that end in a host and process number, or start with the temporary directory's
        // path, are compared by a part: "data/.zp-commit-" is followed by the host, and "gone"
        // ends a longer path. All others must match in full.
        if (subject.back() == '-' || std::string(c.subject) == "shared" || std::string(c.subject) == "gone")
            EXPECT_NE(findings[0].subject.find(subject), std::string::npos) << lines(findings);
        else
            EXPECT_EQ(findings[0].subject, subject) << lines(findings);
        EXPECT_NE(findings[0].text.find(c.finding), std::string::npos) << lines(findings);
        EXPECT_EQ(findings[0].fault, c.isFault);
    }
}

TEST_F(DoctorTest, AJournalOfItsOwnModeAndAQueueThatPrintsAreWell) {
    putFile(data() / "ZPDAUDIT", Bytes{'{', '}', '\n'});
    // Its group of operators may append to it too.
    fs::permissions(data() / "ZPDAUDIT", fs::perms(0660));
    environment["ZP_PRINTER"] = "";
    // The name after the colon is the queue that the next two questions are about, so all three
    // answers have to speak of office.
    lpstat["lpstat -d"] = {true, 0, "system default destination: office\n"};
    lpstat["lpstat -a office"] = {true, 0, "office accepting requests since Sat 02 Jan 2027 10:00:00 AM UTC\n"};
    lpstat["lpstat -p office"] = {true, 0, "printer office is idle.  enabled since Sat 02 Jan 2027\n"};
    const std::vector<DoctorFinding> findings = examine();
    EXPECT_TRUE(findings.empty()) << lines(findings);
}

TEST_F(DoctorTest, ADirectoryThatIsNoInstallationSaysSo) {
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directory(elsewhere);
    std::ostringstream out, err;
    // doctorCommand is given no setup object, so the printer is set in the environment of the
    // process. The last argument, 1, replaces a value that is already there.
    ASSERT_EQ(setenv("ZP_PRINTER", ("file:" + (root.path() / "printed").string()).c_str(), 1), 0);
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    putFile(root.path() / "mountinfo", Bytes(table.begin(), table.end()));
    // The exit status tells the outcomes apart: 1 when there is something to do, 0 when all is
    // well and 2 for a wrong call, as the checks below show.
    EXPECT_EQ(doctorCommand({"-C", elsewhere.string(), "--mountinfo", (root.path() / "mountinfo").string()}, out, err), 1);
    EXPECT_NE(out.str().find(elsewhere.string() + ": no installation of the suite (no ZPD000); make one with `zpctl init"),
              std::string::npos)
        << out.str();
    // The count is 1 although the empty directory lacks data and programs as well: without ZPD000
    // the rest is not reported piece by piece.
    EXPECT_NE(out.str().find("zpctl doctor: 1 thing to do in " + elsewhere.string()), std::string::npos) << out.str();

    std::ostringstream wellOut, wellErr;
    EXPECT_EQ(doctorCommand({"-C", suite().string(), "--mountinfo", (root.path() / "mountinfo").string()}, wellOut, wellErr), 0)
        << wellOut.str();
    // The whole output is compared, so even a mere note would fail here.
    EXPECT_EQ(wellOut.str(), "zpctl doctor: all is well in " + suite().string() + "\n");

    std::ostringstream badOut, badErr;
    // A wrong option is answered on the error stream with the usage.
    EXPECT_EQ(doctorCommand({"--bogus"}, badOut, badErr), 2);
    EXPECT_NE(badErr.str().find("usage: zpctl doctor"), std::string::npos);
}

// A file name planted in a shared directory cannot reach the terminal as
// escape sequences.
TEST_F(DoctorTest, NamesAreShownWithoutControlCharacters) {
    // \x1b is the escape character, and ESC [ 2 J tells a terminal to clear its screen. The
    // hexadecimal escape ends at the bracket, which is no hexadecimal digit.
    putFile(data() / ".ZPD050\x1b[2J.zp-tmp-other-1-2", Bytes{});
    ASSERT_EQ(setenv("ZP_PRINTER", ("file:" + (root.path() / "printed").string()).c_str(), 1), 0);
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    putFile(root.path() / "mountinfo", Bytes(table.begin(), table.end()));
    std::ostringstream out, err;
    EXPECT_EQ(doctorCommand({"-C", suite().string(), "--mountinfo", (root.path() / "mountinfo").string()}, out, err), 1);
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    // The escape character alone is replaced, by one question mark; the rest of the name stays, so
    // the file can still be recognised.
    EXPECT_NE(out.str().find(".ZPD050?[2J.zp-tmp-other-1-2"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace zp::tools
