#pragma once
// The real terminal, on ncursesw: shows the memory screen (code page 437 as
// Unicode, PC colours, only the cells that changed), reads keys as PC key
// codes, rings the bell for the speaker. Whatever ends the program leaves the
// terminal as it was before the suite started; a hand-over leaves it as it
// is, so the next program takes over the same picture without a flash.

#include <memory>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"

namespace zp {

class Terminal {
public:
    virtual ~Terminal() = default;

    // Takes over the controlling terminal. `shown` is what the previous
    // program of the suite left on it (null when started from the shell).
    // A terminal smaller than 80 x 25 is refused with a clear message
    // (std::runtime_error) before anything is drawn.
    static std::unique_ptr<Terminal> open(const Screen& screen, const Screen* shown);

    // The keyboard shows the screen before it waits for a key.
    virtual Display& display() = 0;
    virtual Keyboard& keyboard() = 0;
    virtual Speaker& speaker() = 0;

    // Just before this process is replaced by the next program: the screen
    // is shown and the terminal is left as it is.
    virtual void prepareHandOver() = 0;
    // Puts the terminal back as it was before the suite started.
    virtual void restore() = 0;
};

}  // namespace zp
