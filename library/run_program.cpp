// runProgram: the process around a program of the suite. Kept apart from
// the start-up sequence so that programs and tests that only use the
// sequence do not need the terminal.

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <memory>
#include <optional>

#include "library/command_line.h"
#include "library/screen_snapshot.h"
#include "library/startup.h"
#include "library/text.h"
#include "platform/core/clock.h"
#include "platform/core/environment.h"
#include "platform/core/signal_cleanup.h"
#include "platform/printing/printer_setting.h"
#include "platform/program_start/program_start.h"
#include "platform/terminal/terminal.h"

namespace zp {

namespace fs = std::filesystem;

namespace {

// The private directory the suite's start-up made for this run, when the
// block lies in it.
std::optional<fs::path> privateDirectoryOf(const fs::path& blockPath) {
    std::optional<std::string> directory = environmentVariable(kCommonDirectoryVariable);
    if (!directory || directory->empty()) return std::nullopt;
    std::error_code error;
    if (!fs::equivalent(blockPath.parent_path().empty() ? fs::path(".") : blockPath.parent_path(), *directory, error))
        return std::nullopt;
    return fs::path(*directory);
}

// Removes the block and its screen when they lie in the private directory
// the suite's start-up made for this run, and the directory with them.
void removePrivateBlock(const fs::path& blockPath) {
    std::optional<fs::path> directory = privateDirectoryOf(blockPath);
    if (!directory) return;
    keepOnTerminatingSignal();
    std::error_code error;
    fs::remove(blockPath, error);
    fs::remove(screenSnapshotPath(blockPath), error);
    fs::remove(*directory, error);  // only when nothing else is left in it
    removeEnvironmentVariable(kCommonDirectoryVariable);
}

// The program's keyboard, writing the screen before each wait for a key
// when it changed (see kScreenPictureVariable).
class PictureKeyboard final : public Keyboard {
public:
    PictureKeyboard(Keyboard& keys, const Screen& screen, fs::path picture)
        : keys_(keys), screen_(screen), picture_(std::move(picture)) {}
    Key waitKey() override {
        write();
        return keys_.waitKey();
    }
    Key waitKey(std::chrono::milliseconds timeout) override {
        write();
        return keys_.waitKey(timeout);
    }

private:
    void write() {
        const Shown now{screen_.generation(), screen_.cursorRow(), screen_.cursorCol(), screen_.cursorVisible()};
        if (written_ == now) return;
        // A picture that cannot be written costs the picture only.
        try {
            writeScreenSnapshot(picture_, screen_);
        } catch (const std::exception&) {
        }
        written_ = now;
    }
    Keyboard& keys_;
    const Screen& screen_;
    fs::path picture_;
    struct Shown {
        std::uint64_t generation;
        int cursorRow;
        int cursorCol;
        bool cursorVisible;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> written_;
};

struct Surroundings {
    const ProgramIdentity& identity;
    const fs::path& blockPath;
    CommonBlock& block;
    Screen& screen;
    Terminal& terminal;
    Keyboard& keyboard;
    const PathResolver& paths;
};

// Says why the next program does not start on the rows above the last (two
// when one does not hold it), `then` on the last row, and waits for a key.
void tellWhyNotStarted(const Surroundings& s, const std::string& why, const std::string& then) {
    try {
        const std::string text = s.identity.name + ": " + why;
        s.screen.color(7, 0);
        if (text.size() > static_cast<std::size_t>(kScreenCols)) {
            s.screen.printAt(23, 1, text.substr(0, kScreenCols));
            s.screen.printAt(24, 1, fitText(text.substr(kScreenCols), kScreenCols));
        } else {
            s.screen.printAt(24, 1, fitText(text, kScreenCols));
        }
        s.screen.printAt(25, 1, fitText(then, kScreenCols - 1));
        s.keyboard.waitKey();
    } catch (...) {
    }
}

// Says on the screen why the next program cannot start, waits for a key and
// gives the terminal back, with the run's private block directory removed:
// the suite ends there. The message also goes to the standard error.
int cannotStart(const Surroundings& s, const std::string& why) {
    tellWhyNotStarted(s, why, "Press any key to return to the shell");
    s.terminal.restore();
    removePrivateBlock(s.blockPath);
    std::cerr << commandName(s.identity) << ": " << printableMessage(why) << "\n";
    return 3;
}

// The program of that name (its last component) in the directory of this
// program's executable.
std::optional<fs::path> besideThisProgram(const std::string& programName, const PathResolver& paths) {
    const fs::path own = ownProgramDirectory();
    if (own.empty()) return std::nullopt;
    const std::string name = programName.substr(programName.find_last_of("\\/:") + 1);  // npos + 1 is 0
    try {
        return findProgram((own / name).string(), paths, {});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The executable `next` names, fit to be started: found, and a program no
// other user may change (the name comes from the block and the drive file,
// and may lead into a directory that others write to). Otherwise why not.
struct NextProgram {
    std::optional<fs::path> program;
    std::string whyNot;
};

NextProgram nextProgram(const Surroundings& s, const HandOver& next) {
    std::optional<fs::path> program;
    try {
        program = findProgram(next.program, s.paths, ownProgramDirectory());
    } catch (const std::exception& error) {
        if (next.kind != HandOver::Kind::freshStart)
            return {std::nullopt, "cannot find the program \"" + next.program + "\": " + error.what()};
    }
    // A fresh start restarts the suite; when the directory it names holds no
    // such program (the data path it came from was the wrong one), the one
    // beside this program starts, so that a restart never ends in the shell.
    if (!program && next.kind == HandOver::Kind::freshStart) program = besideThisProgram(next.program, s.paths);
    if (!program) return {std::nullopt, "the program \"" + next.program + "\" was not found"};
    const ProgramTrust trust = checkTrusted(*program);
    if (!trust.whyNot.empty()) return {std::nullopt, "the program \"" + next.program + "\" is not started: " + trust.whyNot};
    return {trust.program, {}};
}

int performHandOver(const Surroundings& s, HandOver next) {
    if (next.kind == HandOver::Kind::quit) {
        s.terminal.restore();
        removePrivateBlock(s.blockPath);
        return 0;
    }

    NextProgram found = nextProgram(s, next);
    if (!found.program) {
        if (next.kind == HandOver::Kind::freshStart) return cannotStart(s, found.whyNot);
        // Another program than the main menu: the operator is told and goes
        // back to the main menu, when that one may be started.
        const HandOver menu{HandOver::Kind::handOver, s.block.text(slot::programPath) + "ZP0000"};
        const NextProgram mainMenu = equalIgnoringCase(next.program, menu.program) ? NextProgram{} : nextProgram(s, menu);
        if (!mainMenu.program) return cannotStart(s, found.whyNot);
        tellWhyNotStarted(s, found.whyNot, "Press any key to return to the main menu");
        // Said on the standard error too, unless that is the screen the suite goes on on.
        if (::isatty(STDERR_FILENO) == 0)
            std::cerr << commandName(s.identity) << ": " << printableMessage(found.whyNot) << "\n";
        // The function the refused program was handed is not asked of the menu.
        s.block.setNumber(slot::functionCode, kFunctionTaken);
        next = menu;
        found = mainMenu;
    }

    if (next.kind == HandOver::Kind::handOver) {
        try {
            s.block.writeFile(s.blockPath);
            writeScreenSnapshot(screenSnapshotPath(s.blockPath), s.screen);
        } catch (const std::exception& error) {
            return cannotStart(s, std::string("cannot hand over the common block: ") + error.what());
        }
    } else {
        // The program starts as if from the shell and builds a block of its own.
        removePrivateBlock(s.blockPath);
        removeEnvironmentVariable(kCommonBlockVariable);
    }

    s.terminal.prepareHandOver();
    // What starts is the file that was found fit, not whatever the name
    // leads to by now.
    std::string failure = replaceProcess(*found.program, next.program);
    s.terminal.restore();
    std::cerr << commandName(s.identity) << ": " << printableMessage(failure) << "\n";
    return 3;
}

}  // namespace

std::string commandName(const ProgramIdentity& identity) {
    std::string name = identity.name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

int programMain(int argc, const char* const* argv, const ProgramIdentity& identity, std::string description,
                const ProgramRun& run) {
    const CommandLineProgram commandLine{commandName(identity), identity.version, std::move(description)};
    if (const std::optional<int> answered = answerCommandLine(argc, argv, commandLine)) return *answered;
    return runProgram(identity, run);
}

int runProgram(const ProgramIdentity& identity, const ProgramRun& run) {
    // A program that cannot start gives the terminal back before it says why:
    // the one before it may have left it raw, showing its picture.
    std::optional<std::string> blockName = environmentVariable(kCommonBlockVariable);
    if (!blockName || blockName->empty()) {
        Terminal::giveBack();
        std::cerr << commandName(identity) << ": " << kCommonBlockVariable
                  << " does not name the common block file; start the suite with zp0copyr\n";
        return 2;
    }
    const fs::path blockPath = *blockName;
    // A run ended by a signal takes its private block directory with it.
    if (std::optional<fs::path> directory = privateDirectoryOf(blockPath))
        removeOnTerminatingSignal({blockPath, screenSnapshotPath(blockPath)}, *directory);

    CommonBlock block;
    try {
        block = CommonBlock::readFile(blockPath);
    } catch (const std::exception& error) {
        Terminal::giveBack();
        std::cerr << commandName(identity) << ": " << printableMessage(error.what()) << "\n";
        return 2;
    }

    // A damaged snapshot only costs the picture: the program draws its own.
    std::optional<Screen> shown;
    try {
        shown = readScreenSnapshot(screenSnapshotPath(blockPath));
    } catch (const std::exception&) {
        shown.reset();
    }
    Screen screen = shown ? *shown : Screen();

    std::unique_ptr<Terminal> terminal;
    try {
        terminal = Terminal::open(screen, shown ? &*shown : nullptr);
    } catch (const std::exception& error) {
        Terminal::giveBack();
        std::cerr << commandName(identity) << ": " << printableMessage(error.what()) << "\n";
        return 2;
    }

    SystemClock clock;
    const std::unique_ptr<Printer> printer = printerForSetting(environmentVariable(kPrinterVariable));
    PathResolver paths;
    std::optional<PictureKeyboard> pictures;
    if (std::optional<std::string> picture = environmentVariable(kScreenPictureVariable); picture && !picture->empty())
        pictures.emplace(terminal->keyboard(), screen, *picture);
    Keyboard& keyboard = pictures ? static_cast<Keyboard&>(*pictures) : terminal->keyboard();
    ProgramContext ctx{block, screen, keyboard, terminal->speaker(), clock, *printer, paths};
    ctx.display = &terminal->display();
    HandOver next = runStarted(ctx, identity, run);
    // A job a program left unfinished goes out now; a failure has nobody
    // left to tell. (A job the operator gave up on was dropped already.)
    try {
        printer->finish();
    } catch (...) {
    }

    Surroundings surroundings{identity, blockPath, block, screen, *terminal, terminal->keyboard(), paths};
    return performHandOver(surroundings, next);
}

}  // namespace zp
