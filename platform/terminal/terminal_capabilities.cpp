// The terminfo side of the terminal: the only file that includes term.h,
// whose capability macros (lines, columns, bell, ...) would clash with
// ordinary names anywhere else.

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_output.h"

#include <curses.h>
#include <term.h>
// Capabilities are looked up by name here; the macros would hide the fields.
#undef bell
#undef lines
#undef columns

namespace zp {

namespace {

// Formatted capabilities, by capability and parameters. The writer weighs
// several ways to every cursor move and colour, and terminfo's formatting
// costs far more than a look-up. The padding of the current description goes
// into the bytes, so the cache is emptied when another one is loaded.
std::unordered_map<std::string, std::string>& formatted() {
    static std::unordered_map<std::string, std::string> cache;
    return cache;
}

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

// tputs hands its bytes to a function of one character; they are gathered here.
std::string* collected = nullptr;
int collect(int ch) {
    collected->push_back(static_cast<char>(ch));
    return ch;
}

// A capability as terminfo's own output routine sends it: padding marks
// become the padding the current description asks for (often none).
std::string throughTputs(const char* capability) {
    std::string out;
    if (capability == nullptr || *capability == '\0') return out;
    collected = &out;
    tputs(capability, 1, collect);
    collected = nullptr;
    return out;
}

std::string paddedCapability(const char* name) { return throughTputs(stringCapability(name).c_str()); }

int sendingTo = -1;
int sendByte(int ch) {
    const char byte = static_cast<char>(ch);
    while (::write(sendingTo, &byte, 1) < 0 && errno == EINTR) {
    }
    return ch;
}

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
    formatted().clear();
    // The description stays current: tputs and tiparm read its padding rules.
    if (previous != nullptr && previous != loaded) del_curterm(previous);

    TerminalCapabilities caps;
    caps.cursorAddress = stringCapability("cup");
    caps.cursorRight = stringCapability("cuf");
    caps.cursorLeft = stringCapability("cub");
    caps.cursorLeftOne = paddedCapability("cub1");
    caps.cursorDown = stringCapability("cud");
    caps.cursorDownOne = paddedCapability("cud1");
    caps.cursorUp = stringCapability("cuu");
    caps.cursorUpOne = paddedCapability("cuu1");
    caps.columnAddress = stringCapability("hpa");
    caps.rowAddress = stringCapability("vpa");
    caps.carriageReturn = paddedCapability("cr");
    caps.clearScreen = paddedCapability("clear");
    caps.clearToLineEnd = paddedCapability("el");
    caps.eraseCharacters = stringCapability("ech");
    caps.scrollRegion = stringCapability("csr");
    caps.scrollForward = paddedCapability("ind");
    caps.scrollForwardBy = stringCapability("indn");
    caps.scrollReverse = paddedCapability("ri");
    caps.scrollReverseBy = stringCapability("rin");
    caps.deleteLine = paddedCapability("dl1");
    caps.deleteLines = stringCapability("dl");
    caps.insertLine = paddedCapability("il1");
    caps.insertLines = stringCapability("il");
    caps.synchronizedOutput = stringCapability("Sync");
    caps.resetAttributes = paddedCapability("sgr0");
    caps.bold = paddedCapability("bold");
    caps.blink = paddedCapability("blink");
    caps.reverse = paddedCapability("rev");
    caps.setForeground = stringCapability("setaf");
    caps.setBackground = stringCapability("setab");
    caps.cursorInvisible = paddedCapability("civis");
    caps.cursorNormal = paddedCapability("cnorm");
    caps.enterAlternateScreen = paddedCapability("smcup");
    caps.exitAlternateScreen = paddedCapability("rmcup");
    caps.autoMarginsOff = paddedCapability("rmam");
    caps.autoMarginsOn = paddedCapability("smam");
    caps.bell = paddedCapability("bel");
    // The flash waits while the screen shows reversed ("$<100/>"): it is
    // kept as it stands and sent by sendCapability when it is wanted.
    caps.flash = stringCapability("flash");
    caps.alternateCharset = stringCapability("acsc");
    caps.enterAlternateCharset = paddedCapability("smacs");
    caps.exitAlternateCharset = paddedCapability("rmacs");
    caps.enableAlternateCharset = paddedCapability("enacs");
    caps.colors = caps.setForeground.empty() || caps.setBackground.empty() ? 0 : numberCapability("colors");
    caps.autoMargins = flagCapability("am");
    caps.wrapGlitch = flagCapability("xenl");
    caps.backColourErase = flagCapability("bce");
    caps.lines = numberCapability("lines");
    caps.columns = numberCapability("cols");
    for (std::string_view name : keyCapabilities()) {
        std::string sequence = stringCapability(std::string(name).c_str());
        if (!sequence.empty()) caps.keySequences.emplace_back(sequence, *keyOfCapability(name));
    }

    if (caps.cursorAddress.empty()) {
        throw std::runtime_error("the terminal type \"" + terminalType + "\" cannot place the cursor");
    }
    return caps;
}

// The parameter forms of most cursor moves and erases (%i, %p1%d, %p2%d and
// %%, without padding) filled in directly; nothing for any other form, which
// terminfo fills in.
std::optional<std::string> simplyFormatted(const std::string& capability, int first, int second) {
    std::string out;
    bool parameterSeen = false;
    for (std::size_t i = 0; i < capability.size(); ++i) {
        const char c = capability[i];
        if (c == '$' && i + 1 < capability.size() && capability[i + 1] == '<') return std::nullopt;
        if (c != '%') {
            out += c;
            continue;
        }
        const std::string_view rest = std::string_view(capability).substr(i + 1);
        if (rest.starts_with("%")) {
            out += '%';
            i += 1;
        } else if (rest.starts_with("i") && !parameterSeen) {
            ++first, ++second;
            i += 1;
        } else if (rest.starts_with("p1%d") || rest.starts_with("p2%d")) {
            out += std::to_string(rest[1] == '1' ? first : second);
            parameterSeen = true;
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string formatCapability(const std::string& capability, int first, int second) {
    if (capability.empty()) return {};
    if (std::optional<std::string> simple = simplyFormatted(capability, first, second)) return *simple;
    constexpr std::size_t kMostKept = 16384;
    std::string key = capability;
    key += '\0';
    key += std::to_string(first);
    key += ',';
    key += std::to_string(second);
    auto& cache = formatted();
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const char* out = tiparm(capability.c_str(), first, second);
    std::string bytes = out ? throughTputs(out) : std::string();
    if (cache.size() >= kMostKept) cache.clear();
    cache.emplace(std::move(key), bytes);
    return bytes;
}

void sendCapability(const std::string& capability, int fd) {
    if (capability.empty()) return;
    sendingTo = fd;
    tputs(capability.c_str(), 1, sendByte);
    sendingTo = -1;
}

}  // namespace zp
