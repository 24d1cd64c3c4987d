#pragma once
// A program's surroundings for tests: a ProgramContext over the memory screen,
// a scripted keyboard, a recording speaker, a fixed clock, a memory printer
// and a common block with the usual colours and keys, its data and program
// paths pointing at a fresh temporary directory.
//
//   TEST_F(ProgramTest, Something) {
//       keyboard.type("AB").then(keys::Enter);
//       FieldResult r = inkey(ctx, {.prompt = "NAME ", .fieldLength = 4});
//       EXPECT_EQ(rowText(1), "NAME AB");
//       EXPECT_EQ(attrAt(1, 6), attributeOf(7, 1));
//   }
//
// ProgramFixture is the plain object (for table tests that want a fresh one
// per row); ProgramTest is the same as a GoogleTest fixture.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "library/commons.h"
#include "library/context.h"
#include "platform/core/clock.h"
#include "platform/files/bytes.h"
#include "platform/files/disk_steps.h"
#include "platform/files/dos_path.h"
#include "platform/printing/printer.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/speaker.h"

namespace zp::testing {

// A whole file's bytes (none when it is missing), and a file made of bytes.
inline Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole file as a string of bytes (empty when it is missing).
inline std::string fileText(const std::filesystem::path& path) {
    const Bytes bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void putFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zp-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory as a path prefix, with its trailing "/".
    std::string prefix() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// Runs the scope in another current directory and goes back at its end.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~CurrentDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// Runs `body` in a child process; returns its result, 101 when it threw,
// or 128 + the signal that ended it.
inline int inChildProcess(const std::function<int()>& body) {
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int result = 101;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same as a user whom permissions bind: the tests' own user, or
// nobody when they run as root. What the child must reach has to be open
// to that user. 100 when the child could not become nobody.
inline int asUnprivilegedUser(const std::function<int()>& body) {
    return inChildProcess([&] {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return 100;
        return body();
    });
}

// For crash tests: runs `action` in a child process that ends, as a crash
// would, at the `step`th step of the file layer that changes the disk (a
// write, a sync, a rename, a removal). Returns kCrashed when the step was
// reached, 0 when the action ended before it, 101 when it threw.
inline constexpr int kCrashed = 86;
inline int crashAtStep(int step, const std::function<void()>& action) {
    return inChildProcess([&] {
        int seen = 0;
        setDiskStepHook([&](DiskStep, const std::filesystem::path&) {
            if (++seen == step) ::_exit(kCrashed);
            return 0;
        });
        action();
        return 0;
    });
}

// Makes the `nth` write of the file layer fail as on a full disk, for the
// life of the object.
class FullDiskAtWrite {
public:
    explicit FullDiskAtWrite(int nth) {
        setDiskStepHook([this, nth](DiskStep step, const std::filesystem::path&) {
            return step == DiskStep::write && ++writes_ == nth ? ENOSPC : 0;
        });
    }
    ~FullDiskAtWrite() { setDiskStepHook(nullptr); }
    FullDiskAtWrite(const FullDiskAtWrite&) = delete;
    FullDiskAtWrite& operator=(const FullDiskAtWrite&) = delete;
    // The write that was to fail came: the disk was found full.
    bool reached(int nth) const { return writes_ >= nth; }

private:
    int writes_ = 0;
};

// Gives the keyboard one input: "F1", "Enter", "Back" (Backspace) and "Esc"
// by name, anything else typed a character at a time. Returns how many
// keys that made.
inline std::size_t pressInput(ScriptedKeyboard& keyboard, const std::string& input) {
    if (input == "F1") keyboard.then(keys::F1);
    else if (input == "Enter") keyboard.then(keys::Enter);
    else if (input == "Back") keyboard.then(keys::Backspace);
    else if (input == "Esc") keyboard.then(keys::Esc);
    else {
        keyboard.type(input);
        return input.size();
    }
    return 1;
}

// The scripted keyboard, remembering how long each timed wait was to last.
class TimedWaitKeyboard final : public Keyboard {
public:
    explicit TimedWaitKeyboard(ScriptedKeyboard& keys) : keys_(keys) {}
    Key waitKey() override { return keys_.waitKey(); }
    Key waitKey(std::chrono::milliseconds timeout) override {
        timeouts.push_back(timeout);
        return keys_.waitKey(timeout);
    }
    std::vector<std::chrono::milliseconds> timeouts;

private:
    ScriptedKeyboard& keys_;
};

struct ProgramFixture {
    ProgramFixture() {
        block.setNumber(slot::normalFg, 7);
        block.setNumber(slot::normalBg, 1);
        block.setNumber(slot::highlightFg, 15);
        block.setNumber(slot::highlightBg, 4);
        block.setText(slot::exitKey, keys::F1);
        block.setText(slot::helpKey, keys::F2);
        block.setText(slot::dataPath, directory.prefix());
        block.setText(slot::programPath, directory.prefix());
        ctx.normalColors();
    }

    // The colour pairs of the block above as attributes.
    static constexpr std::uint8_t kNormal = attributeOf(7, 1);
    static constexpr std::uint8_t kHighlight = attributeOf(15, 4);
    static constexpr std::uint8_t kBright = attributeOf(15, 1);

    // The characters of a row with trailing blanks removed.
    std::string rowText(int row) const {
        std::string text = screen.text(row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    std::string textAt(int row, int col, int length) const { return screen.text(row, col, length); }
    std::uint8_t attrAt(int row, int col) const { return screen.cell(row, col).attr; }
    // Fills every cell with a character and attribute that vary by position,
    // so that a restored screen can be told from a cleared one.
    void paintPattern() {
        for (int row = 1; row <= kScreenRows; ++row)
            for (int col = 1; col <= kScreenCols; ++col)
                screen.setCell(row, col, Cell{static_cast<std::uint8_t>('A' + (row * 7 + col) % 26),
                                              static_cast<std::uint8_t>((row * 3 + col) % 128)});
    }

    TemporaryDirectory directory;
    // Environment seen by the path resolver (ZP_DRIVE_C and the like); empty
    // unless a test fills it, so the tests do not depend on the machine.
    std::map<std::string, std::string> environment;

    CommonBlock block;
    Screen screen;
    ScriptedKeyboard keyboard;
    RecordingSpeaker speaker;
    FixedClock clock{"08-15-1989", "10:30:00"};
    MemoryPrinter printer;
    PathResolver paths{[this](const std::string& name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
    }};
    ProgramContext ctx{block, screen, keyboard, speaker, clock, printer, paths, "ZPTEST"};
};

class ProgramTest : public ::testing::Test, public ProgramFixture {};

}  // namespace zp::testing
