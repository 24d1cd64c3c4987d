#pragma once
// The real terminal, on ncursesw: shows the memory screen (code page 437 as
// Unicode, PC colours, only the cells that changed), reads keys as PC key
// codes, rings the bell for the speaker. Whatever ends the program leaves the
// terminal as it was before the suite started; a hand-over leaves it as it
// is, so the next program takes over the same picture without a flash.
// How the terminal's modes from before the suite reach the program that ends
// it is told in terminal_state.h (the environment variable ZP_TTY_STATE).

#include <memory>

#include "platform/terminal/display.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/speaker.h"

namespace zp {

class Terminal {
public:
    virtual ~Terminal() = default;

    // Takes over the controlling terminal (standard input and output).
    // `screen` is the program's screen, shown before every key wait; it must
    // outlive the terminal. `shown` is what the previous program of the
    // suite left on it (null when started from the shell); it is copied.
    // Refused with a clear message (std::runtime_error) before anything is
    // drawn: standard input or output not a terminal, TERM unknown,
    // ZP_SPEAKER neither "bell" nor "silent". A window smaller than 80 x 25,
    // at the start or later, is asked to grow and shows a message in place
    // of the screen until it is big enough; keys typed meanwhile are dropped,
    // but F1, Esc, Q and Ctrl-C end the suite as its quit does (the terminal
    // given back, the run's private block directory removed, status 0).
    // Characters go out in the locale's character set (see terminal_charset.h).
    static std::unique_ptr<Terminal> open(const Screen& screen, const Screen* shown);

    // For a program that ends before it opens the terminal (its common block
    // cannot be read, the terminal cannot be opened): when an earlier program
    // of the suite left this terminal in its raw modes, puts it back as it
    // was before the suite started. Does nothing when started from the shell.
    static void giveBack();

    // The keyboard shows the screen before it waits for a key.
    virtual Display& display() = 0;
    virtual Keyboard& keyboard() = 0;
    virtual Speaker& speaker() = 0;

    // Just before this process is replaced by the next program (exec, with
    // this process's environment): the terminal is left as it is, and the
    // screen's last changes are left to the next program, which sends what
    // its own first picture needs against what the terminal really shows (in
    // one synchronized frame where the terminal has them). Should the exec
    // fail, restore() still works.
    virtual void prepareHandOver() = 0;
    // Puts the terminal back as it was before the suite started. A signal
    // that ends the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, so
    // also an uncaught exception) and exit() do the same.
    virtual void restore() = 0;
};

}  // namespace zp
