// The terminfo side of the terminal: the only file that includes term.h,
// whose capability macros (lines, columns, bell, ...) would clash with
// ordinary names anywhere else.

#include <stdexcept>
#include <string>

#include "platform/key_decoder.h"
#include "platform/terminal_output.h"

#include <curses.h>
#include <term.h>
// Capabilities are looked up by name here; the macros would hide the fields.
#undef bell
#undef lines
#undef columns

namespace zp {

namespace {

std::string stringCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

int numberCapability(const char* name) {
    int value = tigetnum(name);
    return value < 0 ? 0 : value;
}

bool flagCapability(const char* name) { return tigetflag(name) > 0; }

}  // namespace

TerminalCapabilities TerminalCapabilities::load(const std::string& terminalType) {
    int status = 0;
    TERMINAL* previous = cur_term;
    const char* type = terminalType.empty() ? nullptr : terminalType.c_str();
    if (setupterm(type, -1, &status) != OK) {
        set_curterm(previous);
        std::string shown = terminalType.empty() ? std::string("(TERM is not set)") : "\"" + terminalType + "\"";
        throw std::runtime_error("the terminal type " + shown + " is not known to terminfo");
    }
    TERMINAL* loaded = cur_term;

    TerminalCapabilities caps;
    caps.cursorAddress = stringCapability("cup");
    caps.cursorRight = stringCapability("cuf");
    caps.cursorLeft = stringCapability("cub");
    caps.cursorLeftOne = stringCapability("cub1");
    caps.carriageReturn = stringCapability("cr");
    caps.clearScreen = stringCapability("clear");
    caps.resetAttributes = stringCapability("sgr0");
    caps.bold = stringCapability("bold");
    caps.blink = stringCapability("blink");
    caps.reverse = stringCapability("rev");
    caps.setForeground = stringCapability("setaf");
    caps.setBackground = stringCapability("setab");
    caps.cursorInvisible = stringCapability("civis");
    caps.cursorNormal = stringCapability("cnorm");
    caps.enterAlternateScreen = stringCapability("smcup");
    caps.exitAlternateScreen = stringCapability("rmcup");
    caps.autoMarginsOff = stringCapability("rmam");
    caps.autoMarginsOn = stringCapability("smam");
    caps.bell = stringCapability("bel");
    caps.flash = stringCapability("flash");
    caps.colors = caps.setForeground.empty() || caps.setBackground.empty() ? 0 : numberCapability("colors");
    caps.autoMargins = flagCapability("am");
    caps.wrapGlitch = flagCapability("xenl");
    caps.lines = numberCapability("lines");
    caps.columns = numberCapability("cols");
    for (std::string_view name : keyCapabilities()) {
        std::string sequence = stringCapability(std::string(name).c_str());
        if (!sequence.empty()) caps.keySequences.emplace_back(sequence, *keyOfCapability(name));
    }

    if (loaded != previous) {
        del_curterm(loaded);
        set_curterm(previous);
    }

    if (caps.cursorAddress.empty()) {
        throw std::runtime_error("the terminal type \"" + terminalType + "\" cannot place the cursor");
    }
    return caps;
}

std::string formatCapability(const std::string& capability, int first, int second) {
    if (capability.empty()) return {};
    const char* out = tiparm(capability.c_str(), first, second);
    return out ? std::string(out) : std::string();
}

}  // namespace zp
