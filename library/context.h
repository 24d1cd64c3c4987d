#pragma once
// What a running program of the suite holds: the common block, the screen,
// keyboard, speaker, clock, printer and files of this platform, its own name,
// its window stack and the location number of the step it is at. One object
// per program, handed to every shared routine.

#include <exception>
#include <string>
#include <utility>

#include "library/commons.h"
#include "library/encoding.h"
#include "library/window.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/files/dos_path.h"
#include "platform/printing/printer.h"
#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/speaker.h"

namespace zp {

// Where a data file lies on this machine: dataPath + its name in the data
// directory, its name alone in the directory the suite runs in; a per-store
// file's name is followed by the store key. A store key for a file that is
// not per store, or none for one that is, is a fault of the caller
// (std::logic_error).
std::filesystem::path locateDataFile(const PathResolver& paths, std::string_view dataPath, const DataFile& file,
                                     std::string_view storeKey = {});

struct ProgramContext {
    CommonBlock& block;
    Screen& screen;
    Keyboard& keyboard;
    Speaker& speaker;
    Clock& clock;
    Printer& printer;
    const PathResolver& paths;

    std::string programName{};  // "ZP0005", ..., set by the start-up
    WindowStack windows{};
    // Where the program is, for the error log; set by the program at each step
    // that can fail (see errhand).
    int location = 0;
    // Where the screen is shown at once (the terminal); none in tests. The
    // keyboard shows it before every wait for a key.
    Display* display = nullptr;

    int normalFg() const { return block.wholeNumber(slot::normalFg); }
    int normalBg() const { return block.wholeNumber(slot::normalBg); }
    int highlightFg() const { return block.wholeNumber(slot::highlightFg); }
    int highlightBg() const { return block.wholeNumber(slot::highlightBg); }
    Key exitKey() const { return block.text(slot::exitKey); }
    Key helpKey() const { return block.text(slot::helpKey); }

    // Shows the screen now, before a step that keeps the program busy
    // without waiting for a key (a report going to the printer).
    void showScreen() {
        if (display != nullptr) display->show(screen);
    }

    void normalColors() { screen.color(normalFg(), normalBg()); }
    void highlightColors() { screen.color(highlightFg(), highlightBg()); }
    void brightColors() { screen.color(normalFg() + 8, normalBg()); }
    void blinkingColors() { screen.color(normalFg() + 16, normalBg()); }

    // Where a data file lies on this machine; a per-store file is that of
    // the store storeNumber names.
    std::filesystem::path fileOf(const DataFile& file) const;
    // A per-store file of the store with this three-character key.
    std::filesystem::path fileOf(const DataFile& file, std::string_view storeKey) const;
};

// Runs one step of the program at a location number, for the error log:
// ctx.location says where the program is while the step runs, and a
// RuntimeError leaving the step without a location of its own takes this
// one with it. The error itself carries where it happened, so a failure
// that is caught and dealt with leaves nothing behind for a later one.
template <typename Step>
decltype(auto) atLocation(ProgramContext& ctx, int location, Step&& step) {
    struct Restore {
        ProgramContext& ctx;
        int previous;
        ~Restore() { ctx.location = previous; }
    } restore{ctx, ctx.location};
    ctx.location = location;
    try {
        return std::forward<Step>(step)();
    } catch (RuntimeError& error) {
        if (error.location == 0) error.location = location;
        throw;
    }
}

}  // namespace zp
