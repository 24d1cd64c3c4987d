#include "library/record_save.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_fixture.h"

namespace zp {
namespace {

using testing::fileBytes;
using testing::putFile;

// A record of three text fields and a reserved tail, new records blank.
const Field kName{"name", 1, 4, Encoding::text};
const Field kCity{"city", 5, 4, Encoding::text};
const Field kCode{"code", 9, 2, Encoding::text};
const Field kTail{"tail", 11, 2, Encoding::raw};
const Layout kLayout{"Test", 12, {kName, kCity, kCode, kTail}, {.blankTextFields = true}};

Bytes recordOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Runs `work` in a child process and returns its exit status; the child's
// own failures show as a status other than 0.
class Child {
public:
    explicit Child(const std::function<int()>& work) {
        if (::pipe(go_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go_[1]);
            ::_exit(work());
        }
        ::close(go_[0]);
    }
    ~Child() {
        if (pid_ > 0) wait();
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }

private:
    int go_[2]{};
    pid_t pid_ = -1;
};

// Waits in the child until the file's record is locked by the parent.
void waitUntilLocked(const std::filesystem::path& path) {
    for (int i = 0; i < 500; ++i) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = 0;
        range.l_len = kLayout.recordLength;
        int fd = ::open(path.c_str(), O_RDWR);
        ::fcntl(fd, F_GETLK, &range);
        ::close(fd);
        if (range.l_type != F_UNLCK) return;
        ::usleep(10000);
    }
}

TEST(RecordSave, TheFieldsThatDifferAreTheOperatorsChanges) {
    const Bytes asRead = recordOf("ANNAROMA01xy");
    EXPECT_TRUE(changedFields(kLayout, asRead, asRead).empty());
    const std::vector<Field> changed = changedFields(kLayout, asRead, recordOf("ANNAPISA02xy"));
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].name, "city");
    EXPECT_EQ(changed[1].name, "code");

    // Raw bytes, printer codes for one, change one by one.
    const std::vector<Field> bytes = changedFields(kLayout, asRead, recordOf("ANNAROMA01XY"));
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0].first, 11);
    EXPECT_EQ(bytes[1].first, 12);
    EXPECT_EQ(bytes[1].width, 1);
}

TEST(RecordSave, BytesTheFileDoesNotHoldReadAsANewRecord) {
    testing::TemporaryDirectory directory;
    const auto path = directory.path() / "cut";
    putFile(path, recordOf("ANNAROMA01xyBERNMI"));  // record 2 is cut after six bytes
    RecordFile file(path, kLayout.recordLength);
    EXPECT_EQ(readRecordOrNew(file, kLayout, 1), recordOf("ANNAROMA01xy"));
    Bytes second = recordOf("BERNMI      ");
    second[10] = second[11] = 0;
    EXPECT_EQ(readRecordOrNew(file, kLayout, 2), second);
    EXPECT_EQ(readRecordOrNew(file, kLayout, 3), kLayout.newRecord());
}

// Two programs save the same record at once, each having read it before the
// other saved: whichever saves first, both changes are in the file.
TEST(RecordSave, TwoProgramsSavingOneRecordAtOnceKeepBothChanges) {
    for (const bool parentFirst : {true, false}) {
        SCOPED_TRACE(parentFirst ? "this program first" : "the other program first");
        testing::ProgramFixture program;
        const auto path = program.directory.path() / "shared";
        const Bytes asRead = recordOf("ANNAROMA01xy");
        putFile(path, asRead);
        RecordFile file(path, kLayout.recordLength);

        // The other program changes the city; this one the code.
        const auto otherSaves = [&] {
            testing::ProgramFixture other;
            RecordFile its(path, kLayout.recordLength);
            saveChanges(other.ctx, its, 1, kLayout, asRead, recordOf("ANNAPISA01xy"));
            return 0;
        };
        if (parentFirst) {
            // This program holds the lock while the other one tries to save.
            std::optional<RecordFile::Lock> lock = file.lock(1, kLockPatience);
            ASSERT_TRUE(lock);
            Child other(otherSaves);
            ::usleep(100000);  // the other program is waiting for the lock now
            Bytes mine = readRecordOrNew(file, kLayout, 1);
            RecordView(mine).setText(kCode, "77");
            file.write(1, mine);
            lock.reset();
            EXPECT_EQ(other.wait(), 0);
        } else {
            Child other([&] {
                RecordFile its(path, kLayout.recordLength);
                std::optional<RecordFile::Lock> lock = its.lock(1, kLockPatience);
                if (!lock) return 1;
                ::usleep(200000);  // this program tries to save meanwhile
                Bytes theirs = its.read(1);
                RecordView(theirs).setText(kCity, "PISA");
                its.write(1, theirs);
                return 0;
            });
            waitUntilLocked(path);
            saveChanges(program.ctx, file, 1, kLayout, asRead, recordOf("ANNAROMA77xy"));
            EXPECT_EQ(other.wait(), 0);
        }
        EXPECT_EQ(fileBytes(path), recordOf("ANNAPISA77xy"));
    }
}

TEST(RecordSave, ALockKeptTooLongIsToldToTheOperatorAndEnterTriesAgain) {
    testing::ProgramFixture program;
    const auto path = program.directory.path() / "ZPD111";
    putFile(path, recordOf("ANNAROMA01xy"));
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    Child other([&] {
        ::close(release[1]);
        RecordFile its(path, kLayout.recordLength);
        std::optional<RecordFile::Lock> lock = its.lock(0, kLockPatience);  // the whole file
        if (!lock) return 1;
        char byte;
        return ::read(release[0], &byte, 1) < 0 ? 1 : 0;  // until this program says so
    });
    ::close(release[0]);
    waitUntilLocked(path);

    std::string box;
    program.keyboard.beforeKey = [&](const Key&) {
        box = program.screen.text(12) + "|" + program.screen.text(13);
        ::close(release[1]);  // the other program lets go
        ::usleep(100000);
    };
    program.keyboard.then(keys::Enter);
    RecordFile file(path, kLayout.recordLength);
    saveChanges(program.ctx, file, 1, kLayout, recordOf("ANNAROMA01xy"), recordOf("ANNAROMA02xy"),
                std::chrono::milliseconds(50));
    EXPECT_EQ(other.wait(), 0);
    EXPECT_NE(box.find("ZPD111 is being saved by another program."), std::string::npos) << box;
    EXPECT_NE(box.find("Press [Enter] to try again."), std::string::npos) << box;
    EXPECT_EQ(program.keyboard.remaining(), 0u);
    EXPECT_EQ(fileBytes(path), recordOf("ANNAROMA02xy"));
    EXPECT_EQ(program.ctx.windows.depth, 0) << "the box is closed";
}

// The other program rewrites the file whole (written beside and renamed into
// place) while this one waits for the lock: the save goes into the new file.
TEST(RecordSave, AFileReplacedWholeWhileWaitingIsOpenedAgain) {
    testing::ProgramFixture program;
    const auto path = program.directory.path() / "shared";
    putFile(path, recordOf("ANNAROMA01xy"));
    Child other([&] {
        RecordFile its(path, kLayout.recordLength);
        std::optional<RecordFile::Lock> lock = its.lock(0, kLockPatience);
        if (!lock) return 1;
        ::usleep(200000);
        const auto beside = path.string() + ".new";
        putFile(beside, recordOf("CARLROMA01xy"));
        return std::rename(beside.c_str(), path.c_str()) == 0 ? 0 : 1;
    });
    waitUntilLocked(path);
    RecordFile file(path, kLayout.recordLength);
    saveChanges(program.ctx, file, 1, kLayout, recordOf("ANNAROMA01xy"), recordOf("ANNAROMA55xy"));
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(fileBytes(path), recordOf("CARLROMA55xy"));
}

}  // namespace
}  // namespace zp
