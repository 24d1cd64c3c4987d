// The two files a hand-over writes, the common block and the screen, are not
// waited for on the disk; they must still replace the old ones whole, in one
// step, so that a program killed on the way leaves the last whole file.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "library/commons.h"
#include "library/screen_snapshot.h"
#include "platform/files/rewrite.h"
#include "tests/support/program_fixture.h"

namespace zp {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::TemporaryDirectory;

std::string contentsOf(std::ifstream& in) {
    in.clear();
    in.seekg(0);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Screen screenSaying(std::string_view text) {
    Screen screen;
    screen.color(15, 1);
    screen.printAt(12, 30, text);
    return screen;
}

CommonBlock blockOfStore(const std::string& store) {
    CommonBlock block = suiteDefaults("C:\\ZP\\DATA\\", "C:\\ZP\\");
    block.setText(slot::storeNumber, store);
    return block;
}

struct HandOverFile {
    const char* name;
    std::function<void(const fs::path&)> writeOld;
    std::function<void(const fs::path&)> writeNew;
};

const HandOverFile kHandOverFiles[] = {
    {"common block", [](const fs::path& p) { blockOfStore("001").writeFile(p); },
     [](const fs::path& p) { blockOfStore("002").writeFile(p); }},
    {"screen", [](const fs::path& p) { writeScreenSnapshot(p, screenSaying("first picture")); },
     [](const fs::path& p) { writeScreenSnapshot(p, screenSaying("second picture")); }},
};

// A reader that opened the old file still reads it whole after the new one
// is written: the new file went in beside it and took its name, it was not
// written over the old.
TEST(HandOverFilesTest, TheNewFileTakesTheOldOnesPlaceInOneStep) {
    for (const HandOverFile& file : kHandOverFiles) {
        SCOPED_TRACE(file.name);
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "ZPCOMMON";
        file.writeOld(path);
        const std::string old = fileText(path);
        std::ifstream reader(path, std::ios::binary);

        file.writeNew(path);
        EXPECT_EQ(contentsOf(reader), old);
        EXPECT_NE(fileText(path), old);
        EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"ZPCOMMON"});
    }
    // And what comes back is what was written.
    TemporaryDirectory directory;
    blockOfStore("002").writeFile(directory.path() / "block");
    EXPECT_EQ(CommonBlock::readFile(directory.path() / "block").text(slot::storeNumber), "002");
    writeScreenSnapshot(directory.path() / "screen", screenSaying("second picture"));
    std::optional<Screen> shown = readScreenSnapshot(directory.path() / "screen");
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text(12, 30, 14), "second picture");
}

// A write stopped half-way (the file size limit, which stops root as well)
// leaves the old file whole and nothing beside it, with and without the
// wait for the disk.
TEST(HandOverFilesTest, AWriteStoppedHalfWayLeavesTheOldFileWhole) {
    const std::string big(64 * 1024, 'x');
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(big.data()), big.size());
    for (DiskSync sync : {DiskSync::wait, DiskSync::skip}) {
        SCOPED_TRACE(sync == DiskSync::wait ? "waiting for the disk" : "not waiting for the disk");
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "ZPCOMMON";
        blockOfStore("001").writeFile(path);
        const std::string old = fileText(path);

        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        bool thrown = false;
        try {
            writeFileAtomically(path, bytes, sync);
        } catch (const std::exception&) {
            thrown = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_TRUE(thrown);
        EXPECT_EQ(fileText(path), old);
        EXPECT_EQ(entriesOf(directory.path()), std::vector<std::string>{"ZPCOMMON"});
    }
}

}  // namespace
}  // namespace zp
