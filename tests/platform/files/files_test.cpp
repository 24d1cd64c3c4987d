/*
 * Exercises file access on real temporary directories: DOS names resolved to host paths, record
 * files and their locks, text lines, whole-file reads and atomic rewrites. Failures are checked by
 * the number and message of the RuntimeError thrown. A rewrite goes through temporary files, and
 * for several files a commit note, before the renames; opening a file also tidies its directory,
 * finishing or removing what a dead writer left. The later tests break a rewrite at chosen disk
 * steps or lay out such leftovers by hand, then open or tidy and compare contents and directory
 * entries. The fixtures build on each other, with one temporary directory per test.
 */
#include "platform/files/commit_notes.h"
#include "platform/files/disk_steps.h"
#include "platform/files/dos_path.h"
#include "platform/files/record_file.h"
#include "platform/files/rewrite.h"
#include "platform/files/text_file.h"
#include "platform/files/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/errors.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileText;

namespace fs = std::filesystem;
using testing::CurrentDirectory;
using testing::TemporaryDirectory;
using testing::asUnprivilegedUser;
using testing::crashAtStep;
using testing::kCrashed;

// The file is complete on return, because the stream closes when it goes out of scope. A failed
// open is not reported, so a caller that writes as another user has to look whether the file is
// there.
void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}


// The span only views the text, so the string behind it has to live as long as the span is used.
// Literals always do.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The error number of what the call throws; 0 when it does not throw.
template <typename Call>
int errorNumberThrownBy(Call call, std::string* detail = nullptr) {
    try {
        // Only a RuntimeError is turned into a number. Any other exception passes on and fails the
        // test, so 0 means that the call returned. The message is stored only when something was
        // thrown.
        call();
    } catch (const RuntimeError& error) {
        if (detail != nullptr) *detail = error.what();
        return error.number;
    }
    return 0;
}

// The effective user decides file permissions, and root passes the permission checks that some
// tests rely on.
bool runningAsRoot() { return ::geteuid() == 0; }

// Sorted, because a directory is listed in no fixed order. Hidden names are included, which lets
// the tests see leftover temporary files and notes. The order is by byte: "." comes before
// capitals and capitals before small letters, so "ZPD111" stands before "fresh".
std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// DOS names

class PathResolverTest : public ::testing::Test {
protected:
    // The names deliberately mix upper, lower and mixed case, so that a match without regard to
    // case differs from returning the name as given.
    PathResolverTest() {
        fs::create_directories(directory.path() / "Data" / "Sub");
        writeBytes(directory.path() / "Data" / "ZPD010", "");
        writeBytes(directory.path() / "Data" / "zpdmisc.001", "");
        writeBytes(directory.path() / "Data" / "Sub" / "Report.Txt", "");
    }

    // The resolver reads the fixture's environment through this on each lookup. It must not
    // outlive the fixture, and a second call here would also change what an earlier resolver
    // finds.
    PathResolver resolverWith(std::map<std::string, std::string> variables) {
        environment = std::move(variables);
        return PathResolver([this](const std::string& name) -> std::optional<std::string> {
            auto found = environment.find(name);
            // An unset variable is told apart from one set to an empty text; the test of unmapped
            // drives uses one of each.
            if (found == environment.end()) return std::nullopt;
            return found->second;
        });
    }

    TemporaryDirectory directory;
    std::map<std::string, std::string> environment;
};

TEST_F(PathResolverTest, RelativeNamesMatchExistingComponentsWithoutRegardToCase) {
    struct Case {
        std::string dosName;
        std::string expected;
    };
    // Each component is matched in the directory found so far: in data\SUB\report.txt, data
    // becomes Data, SUB becomes Sub and report.txt becomes Report.Txt. Once a component is
    // missing, the rest keeps the caller's spelling.
    const Case cases[] = {
        {"DATA\\ZPD010", "Data/ZPD010"},
        {"data\\zpd010", "Data/ZPD010"},
        {"DATA\\ZPDMISC.001", "Data/zpdmisc.001"},
        {"data\\SUB\\report.txt", "Data/Sub/Report.Txt"},
        {"data\\", "Data"},
        {"data\\ZPDNEW.002", "Data/ZPDNEW.002"},        // a new file keeps the spelling given
        {"NoSuchDir\\Data\\ZPD010", "NoSuchDir/Data/ZPD010"},  // nothing matches below a missing one
        {"Data/Sub/REPORT.TXT", "Data/Sub/Report.Txt"},  // "/" separates as well
        {".\\DATA\\zpd010", "./Data/ZPD010"},
        {"data\\\\zpd010", "Data/ZPD010"},               // an empty component is skipped
    };
    PathResolver paths = resolverWith({});
    // Relative names are matched against the current directory, so the test has to stand in the
    // tree while it resolves them.
    CurrentDirectory inside(directory.path());
    for (const Case& c : cases) EXPECT_EQ(paths.resolve(c.dosName), fs::path(c.expected)) << c.dosName;
}

TEST_F(PathResolverTest, AbsoluteNamesAndDrivesMapToDirectories) {
    // The drive letter picks the variable ZP_DRIVE_ plus that letter, in either case. Q points to
    // a directory that does not exist, which shows that mapping a drive does not need the
    // directory to be there.
    PathResolver paths = resolverWith({{"ZP_DRIVE_C", directory.path().string()}, {"ZP_DRIVE_Q", "/nonexistent-q"}});
    const fs::path root = directory.path();
    EXPECT_EQ(paths.resolve("C:\\DATA\\ZPD010"), root / "Data" / "ZPD010");
    EXPECT_EQ(paths.resolve("c:\\data\\sub\\"), root / "Data" / "Sub");
    // Without a backslash after the colon the name still starts at the drive's directory, as there
    // is no separate current directory for each drive.
    EXPECT_EQ(paths.resolve("c:data\\zpd010"), root / "Data" / "ZPD010");
    EXPECT_EQ(paths.resolve("C:"), root);
    EXPECT_EQ(paths.resolve("q:\\ZP\\ZPD010"), fs::path("/nonexistent-q/ZP/ZPD010"));
    // A host path that begins with "/" is taken as it is, but its components are matched without
    // regard to case as well.
    EXPECT_EQ(paths.resolve((root / "DATA" / "zpd010").string()), root / "Data" / "ZPD010");
}

TEST_F(PathResolverTest, AnUnmappedDriveIsPathNotFound) {
    // D has no variable and E has an empty one. Both count as unmapped, so an empty value does not
    // turn E:\X into a path from the root or the current directory.
    PathResolver paths = resolverWith({{"ZP_DRIVE_C", directory.path().string()}, {"ZP_DRIVE_E", ""}});
    for (std::string name : {"D:\\ZP\\ZPD010", "d:zpd010", "E:\\X"}) {
        std::string detail;
        EXPECT_EQ(errorNumberThrownBy([&] { paths.resolve(name); }, &detail), errnum::pathNotFound) << name;
        EXPECT_NE(detail.find("ZP_DRIVE_"), std::string::npos) << detail;
    }
}

TEST_F(PathResolverTest, TheExactSpellingWinsOverAnotherCase) {
    // This second file differs from ZPD010 in case alone, so the test needs a file system that
    // tells the two apart. Capitals sort before small letters, which makes ZPD010 the first in
    // name order.
    writeBytes(directory.path() / "Data" / "zpd010", "");
    PathResolver paths = resolverWith({});
    CurrentDirectory inside(directory.path());
    EXPECT_EQ(paths.resolve("Data\\ZPD010"), fs::path("Data/ZPD010"));
    EXPECT_EQ(paths.resolve("Data\\zpd010"), fs::path("Data/zpd010"));
    // Neither spelled so: the first in name order, whatever order the directory lists them in.
    EXPECT_EQ(paths.resolve("Data\\Zpd010"), fs::path("Data/ZPD010"));
}

TEST_F(PathResolverTest, BadNamesAreRefused) {
    PathResolver paths = resolverWith({});
    EXPECT_EQ(errorNumberThrownBy([&] { paths.resolve(""); }), errnum::badFileName);
    // The length 5 keeps the zero byte inside the string. System calls end a name at that byte and
    // would act on a file called ZPD instead.
    EXPECT_EQ(errorNumberThrownBy([&] { paths.resolve(std::string("ZPD\0X", 5)); }), errnum::badFileName);
}

// ---------------------------------------------------------------------------
// Record files

class RecordFileTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return directory.path() / name; }
    TemporaryDirectory directory;
};

TEST_F(RecordFileTest, OpeningCreatesAMissingFileEmpty) {
    // The mask is fixed at 022 so that the expected mode 0644 does not depend on who runs the
    // test. It is put back before the first ASSERT, which could leave the function early.
    mode_t mask = ::umask(022);
    {
        RecordFile records(file("ZPD050"), 256);
        EXPECT_TRUE(records.isOpen());
        EXPECT_EQ(records.lengthBytes(), 0u);
        EXPECT_EQ(records.recordCount(), 0.0);
    }
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(file("ZPD050").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(RecordFileTest, ReadsPastTheEndAndPartialRecordsComeBackPaddedWithZeros) {
    writeBytes(file("ZPDMISC.001"), std::string(256, 'A') + "BCD");
    RecordFile records(file("ZPDMISC.001"), 256);
    // The count is not rounded: 256 + 3 bytes are 259 / 256, a little over 1, which shows a caller
    // that the last record is incomplete.
    EXPECT_DOUBLE_EQ(records.recordCount(), 259.0 / 256.0);

    Bytes first = records.read(1);
    EXPECT_EQ(first, Bytes(256, 'A'));
    Bytes partial = records.read(2);
    ASSERT_EQ(partial.size(), 256u);
    EXPECT_EQ(std::string(partial.begin(), partial.begin() + 3), "BCD");
    EXPECT_TRUE(std::all_of(partial.begin() + 3, partial.end(), [](std::uint8_t b) { return b == 0; }));
    // Record 50 would start at byte 49 * 256 = 12544 of a file of 259 bytes. Reading there is no
    // error and gives a full record of zeros.
    EXPECT_EQ(records.read(50), Bytes(256, 0));
    // The whole file, to its last byte, with no padding.
    const Bytes all = records.readAll();
    EXPECT_EQ(std::string(all.begin(), all.end()), std::string(256, 'A') + "BCD");
}

TEST_F(RecordFileTest, WritesExactlyOneRecordLength) {
    // With 8-byte records, record 3 takes bytes 16 to 23. Writing it first leaves record 2 as a
    // gap that reads as zeros, and the file is 3 * 8 = 24 bytes long.
    RecordFile records(file("ZPD000"), 8);
    records.write(3, bytesOf("XY"));                 // short: padded with zeros
    // Only the first 8 of the 16 bytes may be written, or the rest would run over into record 2.
    records.write(1, bytesOf("0123456789ABCDEF"));   // long: cut
    records.sync();
    EXPECT_EQ(records.lengthBytes(), 24u);
    EXPECT_EQ(fileText(file("ZPD000")), std::string("01234567") + std::string(8, '\0') + "XY" + std::string(6, '\0'));

    records.write(2, bytesOf("middle!!"));
    EXPECT_EQ(records.read(2), Bytes({'m', 'i', 'd', 'd', 'l', 'e', '!', '!'}));
    EXPECT_EQ(records.recordCount(), 3.0);
}

TEST_F(RecordFileTest, KeepsWorkingAfterAMoveAndRefusesUseWhenClosed) {
    RecordFile original(file("ZPD010"), 33);
    original.write(1, bytesOf("01STORE"));
    RecordFile moved(std::move(original));
    // Looking at the moved-from object is intended: it has to count as closed, so that the open
    // file has one owner.
    EXPECT_FALSE(original.isOpen());
    // Index 2 of "01STORE" is the S, so the new owner reads what was written through the old one.
    EXPECT_EQ(moved.read(1)[2], 'S');

    moved.close();
    EXPECT_FALSE(moved.isOpen());
    moved.close();  // a second close does nothing
    EXPECT_EQ(errorNumberThrownBy([&] { moved.read(1); }), errnum::badFileName);
    EXPECT_EQ(errorNumberThrownBy([&] { moved.write(1, bytesOf("x")); }), errnum::badFileName);
}

TEST_F(RecordFileTest, FailuresCarryTheBasicNumberAndNameTheFile) {
    writeBytes(file("plain"), "not a directory");
    fs::create_directory(file("adirectory"));
    // Opened before the cases, because the first three call it by reference; the others each try
    // an open of their own.
    RecordFile records(file("ZPD050"), 256);

    struct Case {
        std::string what;
        std::function<void()> call;
        int number;
    };
    // Records count from 1, so 0 and -4 are refused. The largest long times 256 does not fit a
    // file offset and has to be refused before it is multiplied. A path that goes through a plain
    // file and one whose directory is missing are different system errors, hence pathNotFound for
    // the first and fileNotFound for the second.
    const Case cases[] = {
        {"record 0", [&] { records.read(0); }, errnum::badRecordNumber},
        {"negative record", [&] { records.write(-4, bytesOf("x")); }, errnum::badRecordNumber},
        {"huge record", [&] { records.read(std::numeric_limits<long>::max()); }, errnum::badRecordNumber},
        {"path through a file", [&] { RecordFile(file("plain") / "ZPD050", 256); }, errnum::pathNotFound},
        {"a directory", [&] { RecordFile(file("adirectory"), 256); }, errnum::pathFileAccess},
        {"missing directory", [&] { RecordFile(file("missing") / "ZPD050", 256); }, errnum::fileNotFound},
    };
    for (const Case& c : cases) {
        std::string detail;
        EXPECT_EQ(errorNumberThrownBy(c.call, &detail), c.number) << c.what;
        EXPECT_NE(detail.find(directory.path().string()), std::string::npos) << c.what << ": " << detail;
    }
}

TEST_F(RecordFileTest, AReadOnlyDirectoryIsPermissionDenied) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not apply to root";
    fs::create_directory(file("locked"));
    // The directory can still be listed and entered, but no entry can be made in it, so it is the
    // creation of ZPD050 that fails.
    fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(errorNumberThrownBy([&] { RecordFile(file("locked") / "ZPD050", 256); }), errnum::permissionDenied);
    fs::permissions(file("locked"), fs::perms::owner_all);
}

// ---------------------------------------------------------------------------
// Locks

// A lock on a record stays while this program opens and closes the same
// file again (a second open for a read, a length check, a whole-file read):
// a second station is kept out until the lock ends, another program and a
// second open in this program alike.
TEST_F(RecordFileTest, ALockOutlivesAnotherOpenAndCloseOfTheSameFile) {
    writeBytes(file("ZPD050"), std::string(3 * 256, ' '));
    RecordFile station(file("ZPD050"), 256);
    // An empty result means the record is held elsewhere. The lock lasts as long as this object,
    // and the reset further down ends it.
    std::optional<RecordFile::Lock> held = station.lock(2, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.has_value());
    {
        // The inner block matters for its end, where the reader closes the file. Classic POSIX
        // locks of a process are all dropped when it closes any descriptor of that file, which is
        // the loss this test looks for.
        const RecordFile reader(file("ZPD050"), 256, OpenMode::readOnly);
        EXPECT_EQ(reader.read(2), Bytes(256, ' '));
    }
    readRegularFile(file("ZPD050"));
    text_file::readLines(file("ZPD050"));
    EXPECT_EQ(fileLength(file("ZPD050")), 3u * 256);

    const auto secondStation = [&](long record) {
        // The attempt is made in another process with its own open, and the child's result is 1
        // when it got the lock and 0 when it did not.
        return testing::inChildProcess([&] {
            RecordFile other(file("ZPD050"), 256);
            return other.lock(record, std::chrono::milliseconds(50)).has_value() ? 1 : 0;
        });
    };
    EXPECT_EQ(secondStation(2), 0) << "another program took the record held";
    // Record 0 stands for the whole file, so it collides with the lock on record 2, while record 3
    // alone does not.
    EXPECT_EQ(secondStation(0), 0) << "another program took the whole file";
    EXPECT_EQ(secondStation(3), 1) << "another record is free";
    {
        RecordFile again(file("ZPD050"), 256);
        EXPECT_FALSE(again.lock(2, std::chrono::milliseconds(0)).has_value()) << "a second open of this program";
    }
    EXPECT_EQ(secondStation(2), 0) << "the second open's close let the lock go";

    held.reset();
    EXPECT_EQ(secondStation(2), 1) << "the lock ended";
}

// ---------------------------------------------------------------------------
// Text files

class TextFileTest : public RecordFileTest {};

TEST_F(TextFileTest, ReadsCrLfAndLoneLfLines) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A CR is dropped only directly before its LF. A line end at the very end of the file adds no
    // empty line, but two in a row do. Text that stands before the end-of-file byte on the same
    // line still counts, so "TWO" is kept when the byte follows it directly.
    const Case cases[] = {
        {"", {}},
        {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
        {"ONE\nTWO\n", {"ONE", "TWO"}},
        {"ONE\r\n\r\nTHREE", {"ONE", "", "THREE"}},  // an empty line, a last line without its end
        {"A\rB\r\n", {"A\rB"}},                       // a lone CR is part of the line
        {std::string("NUL\0BYTE\r\n", 10), {std::string("NUL\0BYTE", 8)}},
        // A DOS end-of-file byte ends the text, wherever it stands.
        {"ONE\r\nTWO\r\n\x1a", {"ONE", "TWO"}},
        {"ONE\r\nTWO\x1a\r\nNOT READ\r\n", {"ONE", "TWO"}},
        {"\x1a\r\nNOT READ\r\n", {}},
    };
    for (const Case& c : cases) {
        writeBytes(file("ZPDCOMM.CMD"), c.bytes);
        EXPECT_EQ(text_file::readLines(file("ZPDCOMM.CMD")), c.lines) << c.bytes;
    }
}

// Lines read from the bytes of a file the caller read itself end at the
// same byte.
TEST_F(TextFileTest, TheEndOfFileByteEndsTheLinesOfBytesToo) {
    // The two end-of-file bytes after the line end must not give a second line, neither an empty
    // one nor one that holds them.
    const std::string bytes = "PAYHRS  P 001\r\n\x1a\x1a";
    EXPECT_EQ(text_file::linesOf(bytesOf(bytes)), (std::vector<std::string>{"PAYHRS  P 001"}));
}

TEST_F(TextFileTest, WritesAndAppendsCrLfLines) {
    // The empty string in the middle is written as a bare line end, which gives two in a row.
    text_file::writeLines(file("ZPD111"), {"FIRST", "", "THIRD"});
    EXPECT_EQ(fileText(file("ZPD111")), "FIRST\r\n\r\nTHIRD\r\n");

    // The first append makes the file and the second adds to it.
    text_file::appendLine(file("ZPDELOG"), "line one");
    text_file::appendLine(file("ZPDELOG"), "line two");
    EXPECT_EQ(fileText(file("ZPDELOG")), "line one\r\nline two\r\n");
    EXPECT_EQ(text_file::readLines(file("ZPDELOG")), (std::vector<std::string>{"line one", "line two"}));
}

TEST_F(TextFileTest, AMissingFileIsFileNotFound) {
    std::string detail;
    EXPECT_EQ(errorNumberThrownBy([&] { text_file::readLines(file("ZPDNONE")); }, &detail), errnum::fileNotFound);
    EXPECT_NE(detail.find("ZPDNONE"), std::string::npos);
    // An append creates a missing file but not a missing directory.
    EXPECT_EQ(errorNumberThrownBy([&] { text_file::appendLine(file("none") / "ZPDELOG", "x"); }),
              errnum::fileNotFound);
}

// ---------------------------------------------------------------------------
// Whole files

class WholeFileTest : public RecordFileTest {};

TEST_F(WholeFileTest, ExistenceLengthAndDeletion) {
    writeBytes(file("ZPDHOUR.001"), "12345");
    fs::create_directory(file("dir"));
    EXPECT_TRUE(fileExists(file("ZPDHOUR.001")));
    EXPECT_FALSE(fileExists(file("ZPDHOUR.002")));
    // The name exists, but only a file counts, so a caller may go on to treat the name as one.
    EXPECT_FALSE(fileExists(file("dir")));
    EXPECT_EQ(fileLength(file("ZPDHOUR.001")), 5u);
    EXPECT_EQ(errorNumberThrownBy([&] { fileLength(file("ZPDHOUR.002")); }), errnum::fileNotFound);

    deleteFile(file("ZPDHOUR.001"));
    EXPECT_FALSE(fileExists(file("ZPDHOUR.001")));
    EXPECT_EQ(errorNumberThrownBy([&] { deleteFile(file("ZPDHOUR.001")); }), errnum::fileNotFound);
}

TEST_F(WholeFileTest, AtomicWriteReplacesTheFileAndKeepsItsPermissions) {
    writeBytes(file("ZPD111"), "old contents that are longer");
    // Mode 0640 is set explicitly because a rewrite puts a new file in place of the old one, and
    // the new one would otherwise have default permissions. The old text is longer than the new,
    // so a remaining tail would show up too.
    fs::permissions(file("ZPD111"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomically(file("ZPD111"), bytesOf("new"));
    EXPECT_EQ(fileText(file("ZPD111")), "new");
    EXPECT_EQ(fs::status(file("ZPD111")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Neither an old file nor any content is needed: the result is an existing file of length 0.
    writeFileAtomically(file("fresh"), bytesOf(""));
    EXPECT_TRUE(fileExists(file("fresh")));
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"ZPD111", "fresh"}));
}

// A write that fails half-way (the file size limit stops it even for root)
// leaves the old file whole and no temporary file behind.
TEST_F(WholeFileTest, AFailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
    writeBytes(file("ZPD050"), "the old records");
    std::string big(64 * 1024, 'x');

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write return an error instead.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without special rights. At 4096
    // bytes, a write of 65536 fails part of the way.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The checks wait until limit and signal are back as they were, because the limit holds for
    // every file of this process, including any the test output goes to.
    int number = errorNumberThrownBy([&] { writeFileAtomically(file("ZPD050"), bytesOf(big)); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(number, 0);
    EXPECT_EQ(fileText(file("ZPD050")), "the old records");
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"ZPD050"}));
}

TEST_F(WholeFileTest, AtomicWriteFailuresAreReported) {
    writeBytes(file("plain"), "x");
    fs::create_directory(file("dir"));
    EXPECT_EQ(errorNumberThrownBy([&] { writeFileAtomically(file("plain") / "ZPD050", bytesOf("x")); }),
              errnum::pathNotFound);
    EXPECT_EQ(errorNumberThrownBy([&] { writeFileAtomically(file("dir"), bytesOf("x")); }), errnum::pathFileAccess);
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"dir", "plain"}));
}

TEST_F(WholeFileTest, AtomicWriteIntoAReadOnlyDirectoryFails) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not apply to root";
    fs::create_directory(file("locked"));
    // The file itself could be written by its owner. The rewrite still fails, because it needs a
    // new entry in the directory.
    writeBytes(file("locked") / "ZPD000", "old");
    fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(errorNumberThrownBy([&] { writeFileAtomically(file("locked") / "ZPD000", bytesOf("new")); }),
              errnum::permissionDenied);
    // Write permission has to come back before the file in the directory can be removed.
    fs::permissions(file("locked"), fs::perms::owner_all);
    EXPECT_EQ(fileText(file("locked") / "ZPD000"), "old");
}


// ---------------------------------------------------------------------------
// Opened for what they are used for

// A file only read is opened read-only: one its user may not write is read
// all the same, and a missing one is not created.
TEST_F(RecordFileTest, AFileOnlyReadIsOpenedReadOnlyAndNeverCreated) {
    writeBytes(file("ZPD000"), std::string(128, 'D'));
    fs::permissions(file("ZPD000"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The other user must be able to enter the directory. As it is also writable for all, a
    // refusal can only come from the mode of the file.
    fs::permissions(directory.path(), fs::perms::all);
    // The returned number tells which step went wrong: 1 for the read-only open, 2 for an open to
    // write that was not refused, 3 for the whole-file read.
    EXPECT_EQ(asUnprivilegedUser([&] {
                  const RecordFile drives(file("ZPD000"), 128, OpenMode::readOnly);
                  if (drives.read(1) != Bytes(128, 'D')) return 1;
                  if (errorNumberThrownBy([&] { RecordFile(file("ZPD000"), 128); }) != errnum::permissionDenied)
                      return 2;
                  return readRegularFile(file("ZPD000")).size() == 128 ? 0 : 3;
              }),
              0);

    EXPECT_EQ(errorNumberThrownBy([&] { RecordFile(file("ZPD006"), 256, OpenMode::readOnly); }), errnum::fileNotFound);
    EXPECT_EQ(errorNumberThrownBy([&] { readRegularFile(file("ZPD006")); }), errnum::fileNotFound);
    // The only difference from readRegularFile is a missing file, which is an empty result here
    // and not an error.
    EXPECT_EQ(readRegularFileIfPresent(file("ZPD006")), std::nullopt);
    EXPECT_FALSE(fs::exists(file("ZPD006")));
}

// A directory, a FIFO or a device where a file should be is refused with 75
// by every way in, at once: a FIFO nobody writes to is never waited on.
TEST_F(RecordFileTest, OnlyRegularFilesAreDataFiles) {
    fs::create_directory(file("adirectory"));
    // A plain open of a FIFO waits for the other side, so a way in that does not check the type
    // first would hang the test here.
    ASSERT_EQ(::mkfifo(file("afifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", file("adevice"));  // a link is followed where a file is only read
    struct Way {
        std::string name;
        std::function<void(const fs::path&)> open;
    };
    // The three reading ways follow the link to /dev/null and refuse the device; the writing ways
    // do not accept a link at all. Both end in the same error number.
    const Way ways[] = {
        {"record file, read only", [](const fs::path& p) { RecordFile(p, 256, OpenMode::readOnly); }},
        {"record file", [](const fs::path& p) { RecordFile(p, 256); }},
        {"whole file read", [](const fs::path& p) { readRegularFile(p); }},
        {"text lines read", [](const fs::path& p) { text_file::readLines(p); }},
        {"line appended", [](const fs::path& p) { text_file::appendLine(p, "x"); }},
        {"whole file rewritten", [](const fs::path& p) { writeFileAtomically(p, bytesOf("x")); }},
    };
    for (const char* name : {"adirectory", "afifo", "adevice"}) {
        for (const Way& way : ways) {
            std::string detail;
            EXPECT_EQ(errorNumberThrownBy([&] { way.open(file(name)); }, &detail), errnum::pathFileAccess)
                << name << ", " << way.name << ": " << detail;
            EXPECT_NE(detail.find(file(name).string()), std::string::npos) << detail;
        }
    }
    // The rewrite must not have put a regular file in place of the FIFO either.
    EXPECT_TRUE(fs::is_fifo(file("afifo")));
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"adevice", "adirectory", "afifo"}));
}

// A link planted in place of a file is never written through, whichever way
// the file is written, nor is its target replaced; a link that leads
// nowhere does not make its target. Directories of the path may be links.
TEST_F(RecordFileTest, NothingIsWrittenThroughALink) {
    // The target lies in a directory of its own, so the listing of the first directory shows the
    // link and anything a failed write left beside it.
    TemporaryDirectory elsewhere;
    const fs::path target = elsewhere.path() / "passwd";
    writeBytes(target, "the target's own bytes");
    struct Way {
        std::string name;
        std::function<void(const fs::path&)> write;
    };
    const Way ways[] = {
        {"record written", [](const fs::path& p) { RecordFile(p, 4).write(1, bytesOf("XXXX")); }},
        {"secret record written",
         [](const fs::path& p) { RecordFile(p, 4, OpenMode::readWriteOwnerOnly).write(1, bytesOf("XXXX")); }},
        {"line appended", [](const fs::path& p) { text_file::appendLine(p, "XXXX"); }},
        {"lines rewritten", [](const fs::path& p) { text_file::writeLines(p, {"XXXX"}); }},
        {"whole file rewritten", [](const fs::path& p) { writeFileAtomically(p, bytesOf("XXXX")); }},
        {"rewritten with another file",
         [](const fs::path& p) {
             // The first image is an ordinary new file and only the second is the link. All must
             // be checked before any is put in place: the listing below would show ZPDRING2.001 if
             // the first had gone ahead.
             const FileImage images[] = {{p.parent_path() / "ZPDRING2.001", bytesOf("new")}, {p, bytesOf("XXXX")}};
             writeFilesAtomically(images);
         }},
    };
    // Each way is tried on a link to an existing file and on one to a missing file, where a
    // careless open would create the target.
    for (const std::string& pointsAt : {target.string(), (elsewhere.path() / "missing").string()}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name + ", a link to " + pointsAt);
            // Removing a link takes away the link itself and not what it points to.
            fs::remove(file("ZPDRING.001"));
            fs::create_symlink(pointsAt, file("ZPDRING.001"));
            std::string detail;
            EXPECT_EQ(errorNumberThrownBy([&] { way.write(file("ZPDRING.001")); }, &detail), errnum::pathFileAccess);
            EXPECT_NE(detail.find("symbolic link"), std::string::npos) << detail;
            EXPECT_EQ(fs::read_symlink(file("ZPDRING.001")), pointsAt);
            EXPECT_EQ(fileText(target), "the target's own bytes");
            EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
            EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"ZPDRING.001"}));
        }
    }

    // Only the last part of a path may not be a link. Here the link is a directory on the way, and
    // both kinds of write go through it.
    fs::create_directory_symlink(elsewhere.path(), file("data"));
    writeFileAtomically(file("data") / "ZPD050", bytesOf("through a linked directory"));
    RecordFile(file("data") / "ZPD010", 4).write(1, bytesOf("abcd"));
    EXPECT_EQ(fileText(elsewhere.path() / "ZPD050"), "through a linked directory");
    EXPECT_EQ(fileText(elsewhere.path() / "ZPD010"), "abcd");
}

// A file that holds a secret is its owner's only from its creation on, and
// stays so; an older one open to others is closed to them.
TEST_F(RecordFileTest, ASecretFileIsReadableByItsOwnerOnly) {
    // With a mask of 0 nothing is taken off the mode, so the 0600 found below comes from the open
    // mode itself and not from the user's settings.
    const mode_t mask = ::umask(0);
    RecordFile(file("ZPDCOMM.CMD"), 20, OpenMode::readWriteOwnerOnly).write(1, bytesOf("1PASSWORD"));
    ::umask(mask);
    EXPECT_EQ(fs::status(file("ZPDCOMM.CMD")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // This call does not say that the file is secret; it keeps the permissions it finds, and so
    // 0600 survives.
    writeFileAtomically(file("ZPDCOMM.CMD"), bytesOf("rewritten whole"));
    EXPECT_EQ(fs::status(file("ZPDCOMM.CMD")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // The mode is widened to 0604 to stand for an older file. Opening it again for its owner only
    // has to narrow it to 0600.
    fs::permissions(file("ZPDCOMM.CMD"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    RecordFile(file("ZPDCOMM.CMD"), 20, OpenMode::readWriteOwnerOnly).write(1, bytesOf("2PASSWORD"));
    EXPECT_EQ(fs::status(file("ZPDCOMM.CMD")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// ---------------------------------------------------------------------------
// Rewrites cut short

class RewriteTest : public RecordFileTest {
protected:
    // The files of a rewrite of one or two files, old and new.
    struct Rewrite {
        // The three lists run in parallel: index i is the same file in each, and putBefore,
        // rewrite and newFiles rely on equal lengths.
        std::vector<std::string> names;
        std::vector<std::string> before;  // empty: the file is missing
        std::vector<std::string> after;
    };

    void putBefore(const Rewrite& r) {
        // Everything goes, hidden names included, so no temporary file or note of an earlier round
        // can affect the next one.
        for (const std::string& name : entriesOf(directory.path())) fs::remove(file(name));
        for (std::size_t i = 0; i < r.names.size(); ++i)
            if (!r.before[i].empty()) writeBytes(file(r.names[i]), r.before[i]);
    }

    void rewrite(const Rewrite& r) {
        std::vector<FileImage> images;
        // Each image refers to the bytes in r.after without copying them, so r has to live until
        // the rewrite is done, as the reference makes sure.
        for (std::size_t i = 0; i < r.names.size(); ++i) images.push_back({file(r.names[i]), bytesOf(r.after[i])});
        writeFilesAtomically(images);
    }

    // How many files are new; each must be wholly old or wholly new.
    int newFiles(const Rewrite& r) {
        int count = 0;
        for (std::size_t i = 0; i < r.names.size(); ++i) {
            // For a file that was missing, the old state is the empty text, so absent and old
            // compare as the same here.
            const std::string now = fileText(file(r.names[i]));
            EXPECT_TRUE(now == r.before[i] || now == r.after[i]) << r.names[i] << " holds [" << now << "]";
            count += now == r.after[i] ? 1 : 0;
        }
        return count;
    }

    // Old and new texts are distinct in every pair, so a half-written file matches neither. The
    // second pair starts from a missing file, and the third needs a commit note because it has two
    // renames.
    const Rewrite kOneFile{{"ZPD050"}, {"the old store control records"}, {"the new records, longer than the old"}};
    const Rewrite kNewFile{{"ZPDAYSTK.001"}, {""}, {"a file that was missing"}};
    const Rewrite kTwoFiles{{"ZPDRING.001", "ZPDRING2.001"}, {"old ring-out", "old ring-out 2"}, {"new ring-out", "new 2"}};
};

// Killed at each of its steps, a rewrite leaves every file wholly old or
// wholly new; the next open of the directory finishes a rewrite of two
// files whose commit note was whole (both new) or drops it (both old), and
// leaves no file of the killed process behind.
TEST_F(RewriteTest, AKillAtEveryStepLeavesEachFileOldOrNewAndTheNextOpenTidiesUp) {
    for (const Rewrite* r : {&kOneFile, &kNewFile, &kTwoFiles}) {
        const std::vector<std::string> names = [&] {
            std::vector<std::string> sorted = r->names;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }();
        std::set<int> outcomes;
        int step = 1;
        // The step of the kill moves on by one each round until the rewrite gets through unharmed.
        // The bound of 100 only keeps a faulty hook from looping for ever.
        for (; step < 100; ++step) {
            SCOPED_TRACE(r->names.front() + ", killed at step " + std::to_string(step));
            putBefore(*r);
            const int ended = crashAtStep(step, [&] { rewrite(*r); });
            if (ended == 0) break;
            ASSERT_EQ(ended, kCrashed);
            // Directly after the kill, one file of two may be new and the other old; newFiles
            // checks only that each is whole. After the tidying the count must be none or all.
            newFiles(*r);
            finishInterruptedRewrites(directory.path());
            const int fresh = newFiles(*r);
            EXPECT_TRUE(fresh == 0 || fresh == static_cast<int>(r->names.size())) << fresh << " files new";
            outcomes.insert(fresh);
            std::vector<std::string> left = entriesOf(directory.path());
            std::vector<std::string> expected;
            // A file that did not exist before is expected only when the rewrite took effect. For
            // ZPDAYSTK.001 killed early, the directory has to be empty again.
            for (std::size_t i = 0; i < r->names.size(); ++i)
                if (fresh > 0 || !r->before[i].empty()) expected.push_back(r->names[i]);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(left, expected);
        }
        EXPECT_GT(step, 3) << "the rewrite has steps to be killed at";
        // Both ends must have occurred, {0, 1} for one file and {0, 2} for two. Otherwise the
        // kills would all have fallen on one side of the point from which the rewrite counts.
        EXPECT_EQ(outcomes, (std::set<int>{0, static_cast<int>(r->names.size())})) << r->names.front();
        // The loop ended on a run that was not killed, so its result is still on disk: all files
        // new.
        EXPECT_EQ(newFiles(*r), static_cast<int>(r->names.size())) << "the rewrite left alone";
    }
}

// A step before the first rename that fails (a full disk, a failing disk)
// leaves every old file and nothing else, and says why with its number.
TEST_F(RewriteTest, AFailureAtEveryStepBeforeTheRenamesLeavesTheOldFiles) {
    // The pair that begins with a missing file is not used, because the check below expects every
    // name to be present with its old contents.
    for (const Rewrite* r : {&kOneFile, &kTwoFiles}) {
        for (int failure : {ENOSPC, EIO}) {
            int reached = 0;
            for (int step = 1; step < 100; ++step) {
                SCOPED_TRACE(r->names.front() + ", " + std::strerror(failure) + " at step " + std::to_string(step));
                putBefore(*r);
                int seen = 0;
                // The hook is asked before each disk step and its result is the system error to
                // fail with, 0 meaning go on. Counting calls in seen makes exactly one step fail.
                setDiskStepHook([&](DiskStep, const fs::path&) { return ++seen == step ? failure : 0; });
                const int number = errorNumberThrownBy([&] { rewrite(*r); });
                // The hook refers to seen, step and failure, so it has to be removed before they
                // go out of scope, and before the checks.
                setDiskStepHook(nullptr);
                // Fewer steps were taken than the one meant to fail, so every step has had its
                // turn.
                if (seen < step) break;
                if (newFiles(*r) > 0) break;  // failed among the renames: the next test's case
                reached = step;
                // The system error has to arrive translated, and not be hidden by an error from
                // cleaning up.
                EXPECT_EQ(number, errorNumberOf(failure));
                EXPECT_EQ(newFiles(*r), 0);
                std::vector<std::string> expected = r->names;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(entriesOf(directory.path()), expected);
            }
            // At least three steps must have failed and been checked, or the loop would have
            // proved next to nothing.
            EXPECT_GT(reached, 2);
        }
    }
}

// The second rename of two failing: the error says which file is new and
// which old, and once this process is gone the next open finishes it.
TEST_F(RewriteTest, AFailureBetweenTwoRenamesIsFinishedByTheNextOpen) {
    putBefore(kTwoFiles);
    // The rewrite runs in a child so that its process is gone afterwards. While the writer is
    // still running, its leftovers are left alone and the second half of the test could not work.
    const int ended = testing::inChildProcess([&] {
        int renames = 0;
        setDiskStepHook([&](DiskStep kind, const fs::path&) {
            // The counter goes up only for renames, because the first condition stops the rest for
            // other steps. The second rename fails with EIO, which becomes errnum::deviceIO.
            return kind == DiskStep::rename && ++renames == 2 ? EIO : 0;
        });
        std::string detail;
        const int number = errorNumberThrownBy([&] { rewrite(kTwoFiles); }, &detail);
        // The child has no other way to report, so the number and the wording are folded into its
        // exit value, 0 when both are right.
        const bool said = detail.find("ZPDRING.001 new, ZPDRING2.001 old") != std::string::npos;
        return number == errnum::deviceIO && said ? 0 : 1;
    });
    ASSERT_EQ(ended, 0);
    EXPECT_EQ(fileText(file("ZPDRING.001")), "new ring-out");
    EXPECT_EQ(fileText(file("ZPDRING2.001")), "old ring-out 2");

    // A read-only open of one file is enough: it tidies the directory first, finds the whole note
    // of the dead writer and does the missing rename.
    RecordFile(file("ZPDRING2.001"), 180, OpenMode::readOnly);
    EXPECT_EQ(newFiles(kTwoFiles), 2);
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"ZPDRING.001", "ZPDRING2.001"}));
}

// Only what processes of this machine that are gone left is finished or
// removed: a running writer's files, another machine's and a commit note
// cut short (whose renames never began) are not acted on.
TEST_F(RewriteTest, OnlyTheLeftoversOfProcessesThatAreGoneAreTidiedUp) {
    // The child ends at once and is waited for, because until then its number would still belong
    // to a process. _exit skips the parent's exit handlers and buffered output that the fork
    // copied.
    const pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    char host[256] = {};
    // One byte less than the buffer is offered and the buffer starts as zeros, so the name is
    // terminated even if it was cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string here = host;
    const std::string running = std::to_string(::getpid());
    const std::string dead = std::to_string(gone);
    writeBytes(file("ZPD050"), "old");
    // A temporary file is named after its target, the machine, the process number of its writer
    // and a counter. The first one may go, since its writer is on this machine and gone; the next
    // two differ in one part each, process or machine, and have to stay.
    writeBytes(file(".ZPD050.zp-tmp-" + here + "-" + dead + "-1"), "half-written");
    writeBytes(file(".ZPD050.zp-tmp-" + here + "-" + running + "-2"), "being written");
    writeBytes(file(".ZPD050.zp-tmp-elsewhere-" + dead + "-3"), "another machine's");
    writeBytes(file(".ZPDRING.001.zp-tmp-" + here + "-" + dead + "-4"), "new, but its note was cut short");
    // The note has its first line and a name but no END line, so it counts as cut short. The file
    // it names is therefore removed and not renamed over ZPDRING.001.
    writeBytes(file(".zp-commit-" + here + "-" + dead + "-5"), "ZP COMMIT NOTE 1\n.ZPDRING.001.zp-tmp-" + here + "-" + dead + "-4\n");
    writeBytes(file("ZPDRING.001"), "old ring-out");

    // The open concerns ZPD050, but the tidying covers the whole directory, so the leftovers of
    // ZPDRING.001 go as well.
    RecordFile(file("ZPD050"), 256);
    std::vector<std::string> kept{".ZPD050.zp-tmp-" + here + "-" + running + "-2",
                                  ".ZPD050.zp-tmp-elsewhere-" + dead + "-3", "ZPD050", "ZPDRING.001"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entriesOf(directory.path()), kept);
    EXPECT_EQ(fileText(file("ZPD050")), "old");
    EXPECT_EQ(fileText(file("ZPDRING.001")), "old ring-out");
}


// ---------------------------------------------------------------------------
// Files far larger than they can be

// A file far longer than its reader takes is refused before a byte of it is
// read, by every way of taking a file whole, and left as it is; the message
// names the file, its length and the most that is read.
TEST_F(WholeFileTest, AFileFarLargerThanItsReaderTakesIsRefusedUnread) {
    const fs::path huge = file("ZPDJCODE.004");
    writeBytes(huge, "");
    // The file gets its length without data being written, so it takes next to no disk space,
    // while reading it whole would need 4294967296 bytes of memory.
    fs::resize_file(huge, std::uint64_t{4} << 30);  // 4 GB of holes
    writeBytes(file("QUEFRI.001"), std::string(600, 'x'));
    struct Way {
        std::string name;
        fs::path path;
        std::function<void(const fs::path&)> read;
        std::string largest;
    };
    // Each row holds the limit that has to appear in the message. The unbounded calls fall back on
    // kLargestWholeFile, and the last three pass limits that the 600-byte file exceeds: 512, 599
    // and 100.
    const Way ways[] = {
        {"whole file", huge, [](const fs::path& p) { readRegularFile(p); }, std::to_string(kLargestWholeFile)},
        {"whole file, if present", huge, [](const fs::path& p) { readRegularFileIfPresent(p); }, std::to_string(kLargestWholeFile)},
        {"to be rewritten", huge, [](const fs::path& p) { readFileToRewrite(p); }, std::to_string(kLargestWholeFile)},
        {"text lines", huge, [](const fs::path& p) { text_file::readLines(p); }, std::to_string(kLargestWholeFile)},
        {"record file", huge, [](const fs::path& p) { RecordFile(p, 4).readAll(); }, std::to_string(kLargestWholeFile)},
        {"record file, checked", huge, [](const fs::path& p) { RecordFile(p, 4).requireAtMost(6400); }, "6400"},
        {"text lines, bounded", file("QUEFRI.001"), [](const fs::path& p) { text_file::readLines(p, 512); }, "512"},
        {"whole file, bounded", file("QUEFRI.001"), [](const fs::path& p) { readRegularFile(p, 599); }, "599"},
        {"record file, bounded", file("QUEFRI.001"), [](const fs::path& p) { RecordFile(p, 1).readAll(100); }, "100"},
    };
    for (const Way& way : ways) {
        std::string detail;
        EXPECT_EQ(errorNumberThrownBy([&] { way.read(way.path); }, &detail), errnum::deviceIO) << way.name;
        EXPECT_NE(detail.find(way.path.string()), std::string::npos) << way.name << ": " << detail;
        // The message has to give the real length, such as "600 bytes long", so that a user can
        // tell how far over the limit the file is.
        EXPECT_NE(detail.find(std::to_string(fs::file_size(way.path)) + " bytes long"), std::string::npos) << detail;
        EXPECT_NE(detail.find("at most " + way.largest + " bytes"), std::string::npos) << way.name << ": " << detail;
    }
    EXPECT_EQ(fs::file_size(huge), std::uint64_t{4} << 30);
    // The limit itself is allowed: 600 bytes are read with a limit of 600 and refused with 599.
    EXPECT_EQ(readRegularFile(file("QUEFRI.001"), 600).size(), 600u);
    EXPECT_EQ(RecordFile(file("QUEFRI.001"), 1).readAll(600).size(), 600u);
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"QUEFRI.001", "ZPDJCODE.004"}));
}

// A file read to be written again whole is refused as the rewrite would
// refuse it: a link in its place, even one that leads nowhere (75, not
// "file not found"), or a FIFO; a missing one is none.
TEST_F(WholeFileTest, AFileReadToBeRewrittenIsNoLink) {
    TemporaryDirectory elsewhere;
    writeBytes(elsewhere.path() / "target", "the target's own bytes");
    fs::create_symlink(elsewhere.path() / "target", file("ZPDRING.001"));
    // Following this link would end in "no such file", and a caller would take the file for
    // missing and start a new one.
    fs::create_symlink(elsewhere.path() / "missing", file("ZPDRING2.001"));
    ASSERT_EQ(::mkfifo(file("ZPDAYSTK.001").c_str(), 0600), 0);
    for (const char* name : {"ZPDRING.001", "ZPDRING2.001", "ZPDAYSTK.001"}) {
        std::string detail;
        EXPECT_EQ(errorNumberThrownBy([&] { readFileToRewrite(file(name)); }, &detail), errnum::pathFileAccess)
            << name << ": " << detail;
        EXPECT_NE(detail.find(file(name).string()), std::string::npos) << detail;
    }
    // Missing is an ordinary answer here, so that a caller can build the contents from nothing.
    EXPECT_EQ(readFileToRewrite(file("ZPD050")), std::nullopt);
    writeBytes(file("ZPD050"), "records");
    EXPECT_EQ(readFileToRewrite(file("ZPD050")), Bytes({'r', 'e', 'c', 'o', 'r', 'd', 's'}));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
}

// ---------------------------------------------------------------------------
// Leftovers of other users

// A data directory several users share (sticky, writable by all): another
// user can leave files named like a rewrite's, claiming a writer that is
// gone. They are never finished nor removed, whoever opens a file there
// next; what this user, the directory's owner or root left is.
class SharedDirectoryTest : public RewriteTest {
protected:
    void SetUp() override {
        // A skip in SetUp returns at this point and also keeps the test body from running, so here
        // and gone may stay empty.
        if (!runningAsRoot()) GTEST_SKIP() << "a second user needs root to become nobody";
        // Mode 0755 lets the other user pass through to the shared directory without being able to
        // change anything beside it.
        fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(shared());
        // Mode 1777 lets everyone create files, while the sticky bit keeps users from removing or
        // renaming each other's. Root is not bound by that, so what root leaves alone is a
        // decision of the code under test.
        fs::permissions(shared(), fs::perms::all | fs::perms::sticky_bit);
        char host[256] = {};
        ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
        here = host;
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        gone = std::to_string(child);
    }
    fs::path shared() const { return directory.path() / "shared"; }
    fs::path in(const std::string& name) const { return shared() / name; }
    // The name a rewrite of this machine would give its temporary file, with a writer that no
    // longer runs. The number n keeps the names in one test apart.
    std::string temporaryOf(const std::string& name, int n) const {
        return "." + name + ".zp-tmp-" + here + "-" + gone + "-" + std::to_string(n);
    }
    std::string noteOf(int n) const { return ".zp-commit-" + here + "-" + gone + "-" + std::to_string(n); }
    // A whole note: the heading, one temporary name on each line, then END. Without that last line
    // it would count as cut short and its renames would not be done.
    static std::string noteNaming(const std::vector<std::string>& temporaries) {
        std::string text = "ZP COMMIT NOTE 1\n";
        for (const std::string& name : temporaries) text += name + "\n";
        return text + "END\n";
    }
    // Files made by nobody, as that user would make them.
    void plantAsNobody(const std::vector<std::pair<std::string, std::string>>& files) {
        ASSERT_EQ(asUnprivilegedUser([&] {
                      for (const auto& [name, bytes] : files) {
                          writeBytes(in(name), bytes);
                          // Checked in place, because writeBytes says nothing when it cannot open
                          // a file, and a test without the planted files would pass for the wrong
                          // reason.
                          if (!fs::exists(in(name))) return 1;
                      }
                      return 0;
                  }),
                  0);
    }
    // The pointer leads into the list passed in, so that list has to stay alive and unchanged
    // while the result is used. Null means that the name is not listed.
    const Leftover* listed(const std::vector<Leftover>& leftovers, const std::string& name) {
        for (const Leftover& left : leftovers)
            if (left.name == name) return &left;
        return nullptr;
    }
    uid_t ownerOf(const std::string& name) const {
        struct stat info {};
        // lstat looks at the entry itself and not at what a link leads to. A missing file gives
        // the highest user number, which matches none of the owners expected.
        return ::lstat(in(name).c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
    }

    std::string here;
    std::string gone;
};

// The planted new ZPD010 and the note naming it stay as they are, ZPD010
// stays root's own, and the listing says whose they are.
TEST_F(SharedDirectoryTest, AnotherUsersNoteAndTemporaryFileAreNeverFinished) {
    writeBytes(in("ZPD010"), "root's own store directory");
    const std::string planted = temporaryOf("ZPD010", 1);
    const std::string note = noteOf(2);
    const std::string stray = temporaryOf("ZPD050", 3);
    // In every respect but the owner these are proper leftovers: this machine, a writer that is
    // gone and a note with its END line. Nothing else can be the reason for leaving them.
    plantAsNobody({{planted, "the other user's store directory"}, {note, noteNaming({planted})}, {stray, "x"}});

    // Tidying is started from five sides: opening a record file to read and to write, reading a
    // whole file, rewriting one, and the direct call. All run as root, who would have the rights
    // to rename and remove.
    for (const auto& open : std::vector<std::function<void()>>{
             [&] { RecordFile(in("ZPD010"), 33, OpenMode::readOnly); },
             [&] { RecordFile(in("ZPD050"), 256); },
             [&] { readRegularFile(in("ZPD010")); },
             [&] { writeFileAtomically(in("ZPDMISC.001"), bytesOf("misc")); },
             [&] { finishInterruptedRewrites(shared()); }}) {
        open();
        EXPECT_EQ(fileText(in("ZPD010")), "root's own store directory");
        EXPECT_EQ(ownerOf("ZPD010"), 0u);
        EXPECT_TRUE(fs::exists(in(planted)));
        EXPECT_TRUE(fs::exists(in(note)));
        EXPECT_TRUE(fs::exists(in(stray)));
    }

    const std::vector<Leftover> leftovers = interruptedRewrites(shared());
    // Only the three leftovers are listed; the data files that the loop made beside them are not.
    ASSERT_EQ(leftovers.size(), 3u);
    for (const std::string& name : {planted, note, stray}) {
        const Leftover* left = listed(leftovers, name);
        ASSERT_NE(left, nullptr) << name;
        EXPECT_EQ(left->fate, Leftover::Fate::refuse) << name;
        EXPECT_EQ(left->owner, 65534u);
        EXPECT_NE(left->why.find("belongs to user 65534"), std::string::npos) << left->why;
        // The process number is read back from the file's name, so it is what the name claims and
        // not who made the file.
        EXPECT_EQ(left->pid, std::stol(gone));
    }
    EXPECT_EQ(listed(leftovers, note)->kind, Leftover::Kind::commitNote);
    // For a temporary file, files holds the name that it was meant to replace.
    EXPECT_EQ(listed(leftovers, planted)->files, (std::vector<std::string>{"ZPD010"}));
    EXPECT_EQ(finishInterruptedRewrites(shared()).size(), 3u) << "what was left alone is told";
}

// A note of root's own is finished, but a file it names that another user
// put there (after the rename had happened), or one with a second name, is
// not renamed into place.
TEST_F(SharedDirectoryTest, ARootNoteRenamesOnlyTheFilesThatAreTrusted) {
    writeBytes(in("ZPDRING.001"), "old ring-out");
    writeBytes(in("ZPDRING2.001"), "old ring-out 2");
    writeBytes(in("ZPDAYSTK.001"), "old projections");
    const std::string ring = temporaryOf("ZPDRING.001", 1);
    const std::string ring2 = temporaryOf("ZPDRING2.001", 2);
    const std::string linked = temporaryOf("ZPDAYSTK.001", 3);
    writeBytes(in(ring), "new ring-out");
    writeBytes(in("elsewhere"), "a file with a second name");
    // The temporary name and "elsewhere" are now the same file with a link count of 2. Renamed
    // into place, the data file could be changed later through its other name.
    fs::create_hard_link(in("elsewhere"), in(linked));
    plantAsNobody({{ring2, "the other user's ring-out 2"}});
    // Root writes this note and it is whole, so its fate is to be finished. What differs is each
    // of the three files it names: one root's own, one another user's, one with a second name.
    writeBytes(in(noteOf(4)), noteNaming({ring, ring2, linked}));

    const std::vector<Leftover> before = interruptedRewrites(shared());
    const Leftover* note = listed(before, noteOf(4));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->fate, Leftover::Fate::finish);
    // Refusing two of the files does not stop the note: the one that passes is still renamed, and
    // renamed lists just that one.
    EXPECT_EQ(note->renamed, (std::vector<std::string>{ring}));
    EXPECT_EQ(listed(before, ring)->fate, Leftover::Fate::finish);
    EXPECT_EQ(listed(before, ring2)->fate, Leftover::Fate::refuse);
    EXPECT_NE(listed(before, linked)->why.find("other names"), std::string::npos);
    // Tells which temporary file an open would put in place of the given one. A file that would be
    // refused gives nothing, as if no rewrite were pending.
    EXPECT_EQ(unfinishedReplacementOf(in("ZPDRING.001")), in(ring));
    EXPECT_EQ(unfinishedReplacementOf(in("ZPDRING2.001")), std::nullopt);

    RecordFile(in("ZPDRING.001"), 256, OpenMode::readOnly);
    EXPECT_EQ(fileText(in("ZPDRING.001")), "new ring-out");
    EXPECT_EQ(fileText(in("ZPDRING2.001")), "old ring-out 2");
    EXPECT_EQ(fileText(in("ZPDAYSTK.001")), "old projections");
    // The note is gone after one pass although two of its renames were not done, so a later open
    // does not try them again.
    EXPECT_FALSE(fs::exists(in(noteOf(4))));
    EXPECT_TRUE(fs::exists(in(ring2)));
    // The file with a second name is root's: its writer is gone, so it goes.
    EXPECT_FALSE(fs::exists(in(linked)));
    // Removing the temporary name takes away one of two names, and the bytes live on under the
    // other.
    EXPECT_EQ(fileText(in("elsewhere")), "a file with a second name");
}

// The listing only looks: in a directory that cannot be written it still
// tells what an open would do, and changes nothing.
TEST_F(SharedDirectoryTest, TheListingTellsWhatWouldBeDoneAndChangesNothing) {
    const pid_t running = ::getpid();
    // Five leftovers, one for each reason: writer gone, writer running (this process), another
    // machine, a note without its END line, and a temporary directory with a file in it.
    writeBytes(in(temporaryOf("ZPD050", 1)), "half-written");
    writeBytes(in(".ZPD050.zp-tmp-" + here + "-" + std::to_string(running) + "-2"), "being written");
    writeBytes(in(".ZPD050.zp-tmp-elsewhere-" + gone + "-3"), "another machine's");
    writeBytes(in(noteOf(4)), "ZP COMMIT NOTE 1\n");
    fs::create_directory(in(temporaryOf("suite", 5)));
    writeBytes(in(temporaryOf("suite", 5)) / "ZPD000", "half-made installation");
    // The names are kept before the listing, to be compared after it.
    const std::vector<std::string> entries = entriesOf(shared());

    struct Case {
        std::string name;
        Leftover::Kind kind;
        Leftover::Fate fate;
        std::string why;
    };
    const Case cases[] = {
        {temporaryOf("ZPD050", 1), Leftover::Kind::temporaryFile, Leftover::Fate::remove, "is gone"},
        {".ZPD050.zp-tmp-" + here + "-" + std::to_string(running) + "-2", Leftover::Kind::temporaryFile,
         Leftover::Fate::leave, "is still running"},
        {".ZPD050.zp-tmp-elsewhere-" + gone + "-3", Leftover::Kind::temporaryFile, Leftover::Fate::leave,
         "another machine (elsewhere)"},
        {noteOf(4), Leftover::Kind::commitNote, Leftover::Fate::remove, "cut short"},
        {temporaryOf("suite", 5), Leftover::Kind::temporaryDirectory, Leftover::Fate::remove, "is gone"},
    };
    const std::vector<Leftover> leftovers = interruptedRewrites(shared());
    EXPECT_EQ(leftovers.size(), std::size(cases));
    for (const Case& c : cases) {
        const Leftover* left = listed(leftovers, c.name);
        ASSERT_NE(left, nullptr) << c.name;
        EXPECT_EQ(left->kind, c.kind) << c.name;
        EXPECT_EQ(left->fate, c.fate) << c.name;
        // Only the telling part of the reason is compared, as the full text also depends on the
        // machine and the process.
        EXPECT_NE(left->why.find(c.why), std::string::npos) << c.name << ": " << left->why;
    }
    EXPECT_EQ(entriesOf(shared()), entries);

    // Now the real tidying runs and has to agree with the listing: the three entries marked remove
    // are gone, the directory with its contents among them, and the two marked leave are still
    // there.
    finishInterruptedRewrites(shared());
    std::vector<std::string> kept{".ZPD050.zp-tmp-" + here + "-" + std::to_string(running) + "-2",
                                  ".ZPD050.zp-tmp-elsewhere-" + gone + "-3"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entriesOf(shared()), kept);
}
}  // namespace
}  // namespace zp
