/*
 * Tests DOS name resolution, fixed-length record files, CR LF text files and whole-file operations
 * against real files. The fixtures hold a temporary directory, and since GoogleTest builds a new
 * fixture object for each test, no files carry over from one test to the next. Failures go through
 * errorNumberThrownBy, which turns a thrown RuntimeError into a number that can be compared with
 * the errnum constants. Some tests change the umask, the current directory, a signal handler or a
 * resource limit; these belong to the whole process, so such tests must not run in parallel
 * threads.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/errors.h"
#include "program_fixture.h"

namespace zp {
namespace {

using testing::fileText;

namespace fs = std::filesystem;
using testing::CurrentDirectory;
using testing::TemporaryDirectory;

// Replaces any earlier contents. The stream closes on return, so the bytes are in the file before
// the code under test opens it.
void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}


// A view, not a copy: the text must outlive the span. A temporary string passed within one call
// expression lives long enough.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The error number of what the call throws; 0 when it does not throw.
template <typename Call>
int errorNumberThrownBy(Call call, std::string* detail = nullptr) {
    try {
        // Only RuntimeError becomes a number; any other exception passes through and fails the
        // test in GoogleTest.
        call();
    } catch (const RuntimeError& error) {
        // Copied here because the exception object, and the text what() points to, end with the
        // handler.
        if (detail != nullptr) *detail = error.what();
        return error.number;
    }
    return 0;
}

// The effective user id, not the real one, decides file permission checks.
bool runningAsRoot() { return ::geteuid() == 0; }

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted for comparison with literal
    // lists. Byte order puts capitals first: "ZPD111" comes before "fresh".
    std::sort(names.begin(), names.end());
    return names;
}

// ---------------------------------------------------------------------------
// DOS names

class PathResolverTest : public ::testing::Test {
protected:
    // The names on disk mix capitals, small letters and both, so a resolver that merely changed
    // the case of its input would miss some of them.
    PathResolverTest() {
        fs::create_directories(directory.path() / "Data" / "Sub");
        writeBytes(directory.path() / "Data" / "ZPD010", "");
        writeBytes(directory.path() / "Data" / "zpdmisc.001", "");
        writeBytes(directory.path() / "Data" / "Sub" / "Report.Txt", "");
    }

    // The lookup captures this and reads the map at the time of each call. The resolver must
    // therefore not outlive the fixture, and a second call here changes what an earlier resolver
    // sees.
    PathResolver resolverWith(std::map<std::string, std::string> variables) {
        environment = std::move(variables);
        return PathResolver([this](const std::string& name) -> std::optional<std::string> {
            auto found = environment.find(name);
            // Unset and empty stay distinct: a missing name gives nullopt, a name mapped to ""
            // gives an empty string.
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
    // C leads to the real tree, so case matching can be seen; Q leads to a directory that does not
    // exist, so its components must come back as spelled.
    PathResolver paths = resolverWith({{"ZP_DRIVE_C", directory.path().string()}, {"ZP_DRIVE_Q", "/nonexistent-q"}});
    const fs::path root = directory.path();
    EXPECT_EQ(paths.resolve("C:\\DATA\\ZPD010"), root / "Data" / "ZPD010");
    EXPECT_EQ(paths.resolve("c:\\data\\sub\\"), root / "Data" / "Sub");
    // Without a backslash after the colon the name still starts at the mapped directory; there is
    // no separate current directory per drive.
    EXPECT_EQ(paths.resolve("c:data\\zpd010"), root / "Data" / "ZPD010");
    EXPECT_EQ(paths.resolve("C:"), root);
    EXPECT_EQ(paths.resolve("q:\\ZP\\ZPD010"), fs::path("/nonexistent-q/ZP/ZPD010"));
    EXPECT_EQ(paths.resolve((root / "DATA" / "zpd010").string()), root / "Data" / "ZPD010");
}

TEST_F(PathResolverTest, AnUnmappedDriveIsPathNotFound) {
    // D has no variable and E has an empty one; both must count as unmapped. The message has to
    // mention the variable prefix.
    PathResolver paths = resolverWith({{"ZP_DRIVE_C", directory.path().string()}, {"ZP_DRIVE_E", ""}});
    for (std::string name : {"D:\\ZP\\ZPD010", "d:zpd010", "E:\\X"}) {
        std::string detail;
        EXPECT_EQ(errorNumberThrownBy([&] { paths.resolve(name); }, &detail), errnum::pathNotFound) << name;
        EXPECT_NE(detail.find("ZP_DRIVE_"), std::string::npos) << detail;
    }
}

TEST_F(PathResolverTest, TheExactSpellingWinsOverAnotherCase) {
    // Needs a file system that tells case apart, since this must be a second file beside "ZPD010".
    // Capitals sort before small letters, so "ZPD010" is first in name order when neither spelling
    // matches exactly.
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
    // The explicit length 5 keeps the NUL and the X; without it the string would end at "ZPD", an
    // acceptable name.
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
    // The mode of a new file depends on the umask, so it is pinned: with 022, a file requested as
    // 0666 comes out as 0644. The old mask is put back afterwards for the rest of the process.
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
    // 256 + 3 = 259 bytes: record 1 is full, record 2 has 3 bytes and needs 253 zeros. The count
    // is a fraction, so the partial record shows in it.
    writeBytes(file("ZPDMISC.001"), std::string(256, 'A') + "BCD");
    RecordFile records(file("ZPDMISC.001"), 256);
    EXPECT_DOUBLE_EQ(records.recordCount(), 259.0 / 256.0);

    Bytes first = records.read(1);
    EXPECT_EQ(first, Bytes(256, 'A'));
    Bytes partial = records.read(2);
    ASSERT_EQ(partial.size(), 256u);
    EXPECT_EQ(std::string(partial.begin(), partial.begin() + 3), "BCD");
    EXPECT_TRUE(std::all_of(partial.begin() + 3, partial.end(), [](std::uint8_t b) { return b == 0; }));
    // Record 50 would start at byte 49 * 256 = 12544, far past the end, and still reads as a full
    // record of zeros.
    EXPECT_EQ(records.read(50), Bytes(256, 0));
}

TEST_F(RecordFileTest, WritesExactlyOneRecordLength) {
    RecordFile records(file("ZPD000"), 8);
    // Records count from 1, so record 3 of 8 bytes starts at byte 16. Writing it first leaves a
    // gap, and record 2, never written, must read as zeros; the length is 3 * 8 = 24.
    records.write(3, bytesOf("XY"));                 // short: padded with zeros
    records.write(1, bytesOf("0123456789ABCDEF"));   // long: cut
    // Must come before the file is read by name below, outside the RecordFile.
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
    // The moved-from object is examined on purpose: the open file must have passed to the new one,
    // leaving this one closed.
    EXPECT_FALSE(original.isOpen());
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
    RecordFile records(file("ZPD050"), 256);

    struct Case {
        std::string what;
        // std::function lets lambdas of different types share one array.
        std::function<void()> call;
        int number;
    };
    // The largest long times 256 would overflow a byte offset, so that record number must be
    // refused like 0 and -4. The two path cases differ: a component that is a plain file gives
    // pathNotFound, while a directory that is absent gives fileNotFound.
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
        // Even a bad record number must name the file, so the message is searched for the
        // temporary directory's path.
        EXPECT_NE(detail.find(directory.path().string()), std::string::npos) << c.what << ": " << detail;
    }
}

TEST_F(RecordFileTest, AReadOnlyDirectoryIsPermissionDenied) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not apply to root";
    fs::create_directory(file("locked"));
    // Read and execute allow listing and entering the directory, but creating a file in it needs
    // write permission.
    fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(errorNumberThrownBy([&] { RecordFile(file("locked") / "ZPD050", 256); }), errnum::permissionDenied);
    // Write permission is given back so that the directory's entries can be removed again.
    fs::permissions(file("locked"), fs::perms::owner_all);
}

// ---------------------------------------------------------------------------
// Text files

class TextFileTest : public RecordFileTest {};

TEST_F(TextFileTest, ReadsCrLfAndLoneLfLines) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // LF ends a line and a CR directly before it is dropped. A final line end adds no empty line,
    // so "ONE\nTWO\n" gives two. The NUL case has 10 bytes, of which 8 remain without CR LF.
    const Case cases[] = {
        {"", {}},
        {"ONE\r\nTWO\r\n", {"ONE", "TWO"}},
        {"ONE\nTWO\n", {"ONE", "TWO"}},
        {"ONE\r\n\r\nTHREE", {"ONE", "", "THREE"}},  // an empty line, a last line without its end
        {"A\rB\r\n", {"A\rB"}},                       // a lone CR is part of the line
        {std::string("NUL\0BYTE\r\n", 10), {std::string("NUL\0BYTE", 8)}},
    };
    for (const Case& c : cases) {
        writeBytes(file("ZPDCOMM.CMD"), c.bytes);
        EXPECT_EQ(text_file::readLines(file("ZPDCOMM.CMD")), c.lines) << c.bytes;
    }
}

TEST_F(TextFileTest, WritesAndAppendsCrLfLines) {
    text_file::writeLines(file("ZPD111"), {"FIRST", "", "THIRD"});
    EXPECT_EQ(fileText(file("ZPD111")), "FIRST\r\n\r\nTHIRD\r\n");

    // The first call creates the file, the second adds to it.
    text_file::appendLine(file("ZPDELOG"), "line one");
    text_file::appendLine(file("ZPDELOG"), "line two");
    EXPECT_EQ(fileText(file("ZPDELOG")), "line one\r\nline two\r\n");
    EXPECT_EQ(text_file::readLines(file("ZPDELOG")), (std::vector<std::string>{"line one", "line two"}));
}

TEST_F(TextFileTest, AMissingFileIsFileNotFound) {
    std::string detail;
    EXPECT_EQ(errorNumberThrownBy([&] { text_file::readLines(file("ZPDNONE")); }, &detail), errnum::fileNotFound);
    EXPECT_NE(detail.find("ZPDNONE"), std::string::npos);
    // Appending creates a missing file, as the test above shows, but not a missing directory.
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
    // A directory does not count as an existing file.
    EXPECT_FALSE(fileExists(file("dir")));
    EXPECT_EQ(fileLength(file("ZPDHOUR.001")), 5u);
    EXPECT_EQ(errorNumberThrownBy([&] { fileLength(file("ZPDHOUR.002")); }), errnum::fileNotFound);

    deleteFile(file("ZPDHOUR.001"));
    EXPECT_FALSE(fileExists(file("ZPDHOUR.001")));
    EXPECT_EQ(errorNumberThrownBy([&] { deleteFile(file("ZPDHOUR.001")); }), errnum::fileNotFound);
}

TEST_F(WholeFileTest, AtomicWriteReplacesTheFileAndKeepsItsPermissions) {
    // Longer than the new contents, so leftovers of an overwrite in place would show after "new".
    writeBytes(file("ZPD111"), "old contents that are longer");
    // Unlike the usual mode of a new file, so the check fails if the replacement does not take
    // over the old permissions.
    fs::permissions(file("ZPD111"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomically(file("ZPD111"), bytesOf("new"));
    EXPECT_EQ(fileText(file("ZPD111")), "new");
    EXPECT_EQ(fs::status(file("ZPD111")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    writeFileAtomically(file("fresh"), bytesOf(""));
    EXPECT_TRUE(fileExists(file("fresh")));
    // The full listing also proves that no temporary file stayed behind.
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"ZPD111", "fresh"}));
}

// A write that fails half-way (the file size limit stops it even for root)
// leaves the old file whole and no temporary file behind.
TEST_F(WholeFileTest, AFailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
    writeBytes(file("ZPD050"), "the old records");
    // 65536 bytes against a limit of 4096, so the data cannot be written in full.
    std::string big(64 * 1024, 'x');

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error instead,
    // so this must precede the lower limit, and the handler returns only after the limit is
    // restored.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; a process without privileges could not raise a lowered hard
    // limit again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept in a variable and checked later, so that the checks and their output run under the
    // normal limit.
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
    // Neither failure may leave a temporary file beside the targets.
    EXPECT_EQ(entriesOf(directory.path()), (std::vector<std::string>{"dir", "plain"}));
}

TEST_F(WholeFileTest, AtomicWriteIntoAReadOnlyDirectoryFails) {
    if (runningAsRoot()) GTEST_SKIP() << "permissions do not apply to root";
    fs::create_directory(file("locked"));
    // Written before the directory is locked. The file itself keeps its own permissions, so the
    // refusal comes from the directory, where a replacement needs a new entry.
    writeBytes(file("locked") / "ZPD000", "old");
    fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(errorNumberThrownBy([&] { writeFileAtomically(file("locked") / "ZPD000", bytesOf("new")); }),
              errnum::permissionDenied);
    fs::permissions(file("locked"), fs::perms::owner_all);
    EXPECT_EQ(fileText(file("locked") / "ZPD000"), "old");
}

}  // namespace
}  // namespace zp
