// The real terminal. Output is made by TerminalWriter from the cells that
// ShownScreen finds changed, with the control strings of the terminal's
// terminfo description (ncursesw's terminfo layer); input is read from the
// terminal in raw mode and decoded by KeyDecoder. Working at this level, and
// not through curses' own screen start-up, is what lets a program take over
// the picture of the one before it without a clear: curses' start-up always
// enters the alternate screen again (xterm clears it) and would save the
// previous program's raw modes as the shell's.
//
// See terminal_state.h for how the terminal's modes from before the suite
// travel from program to program.

#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/environment.h"
#include "platform/core/signal_cleanup.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_diff.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_speaker.h"
#include "platform/terminal/terminal_state.h"

namespace zp {

namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;

// What the signal handlers need to put the terminal back. A signal can end
// the program at any instant, and a handler can be handed no object and may
// only make async-signal-safe calls (write, tcsetattr), so the bytes and the
// modes are prepared in advance in this one record of the process.
struct EmergencyRestore {
    volatile sig_atomic_t armed = 0;
    volatile sig_atomic_t wakeFd = -1;  // the write end of the terminal's wake-up pipe
    struct termios original {};         // the modes from before the suite
    struct termios program {};          // raw modes, for a program that was stopped and goes on
    char leave[512] = {};
    std::size_t leaveLength = 0;
    char enter[256] = {};
    std::size_t enterLength = 0;
};
EmergencyRestore emergency;

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT};
constexpr char kWakeResize = 'w';
constexpr char kWakeResumed = 'c';

// Writes all the bytes; false when the terminal keeps failing. A terminal
// that cannot take them at once (its buffer full, the other end reading
// slowly) is waited for without using the processor; a write that fails is
// tried again a few times before the terminal counts as gone.
// Async-signal-safe.
bool writeRaw(const char* data, std::size_t length) {
    constexpr int kFailuresAllowed = 3;
    int failures = 0;
    while (length > 0) {
        ssize_t n = ::write(kOutput, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            failures = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd writable = {kOutput, POLLOUT, 0};
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (++failures > kFailuresAllowed) return false;
        struct pollfd pause = {-1, 0, 0};
        ::poll(&pause, 1, 10);
    }
    return true;
}

// Async-signal-safe.
void restoreInEmergency() {
    if (!emergency.armed) return;
    emergency.armed = 0;
    writeRaw(emergency.leave, emergency.leaveLength);
    ::tcsetattr(kInput, TCSADRAIN, &emergency.original);
}

void wake(char why) {
    int fd = emergency.wakeFd;
    if (fd >= 0) {
        int saved = errno;
        [[maybe_unused]] ssize_t ignored = ::write(fd, &why, 1);
        errno = saved;
    }
}

// The terminal is gone: the modes are put back as far as they can be, the
// run's private files removed, and the program ends as by a hang-up.
[[noreturn]] void endAsHangUp() {
    restoreInEmergency();
    removeInEmergency();
    ::signal(SIGHUP, SIG_DFL);
    ::raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

void onTerminatingSignal(int signal) {
    int saved = errno;
    restoreInEmergency();
    removeInEmergency();
    // Die of the signal as if there had been no handler, so the parent sees it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved;
}

void onResize(int) { wake(kWakeResize); }

void onStop(int) {
    int saved = errno;
    bool wasArmed = emergency.armed != 0;
    if (wasArmed) {
        emergency.armed = 0;
        writeRaw(emergency.leave, emergency.leaveLength);
        ::tcsetattr(kInput, TCSADRAIN, &emergency.original);
    }
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Going on after the stop.
    struct sigaction again {};
    again.sa_handler = onStop;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    if (wasArmed) {
        ::tcsetattr(kInput, TCSADRAIN, &emergency.program);
        writeRaw(emergency.enter, emergency.enterLength);
        emergency.armed = 1;
        wake(kWakeResumed);
    }
    errno = saved;
}

void onContinue(int) { wake(kWakeResumed); }

void restoreAtExit() { restoreInEmergency(); }

void copyInto(char* buffer, std::size_t capacity, std::size_t& length, const std::string& bytes) {
    length = std::min(bytes.size(), capacity);
    std::memcpy(buffer, bytes.data(), length);
}

struct termios rawModes(struct termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No ISIG: Ctrl-C and Ctrl-Z are keys, as on the PC, not a way to lose the entry being typed.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

std::vector<std::uint8_t> bytesOf(const struct termios& modes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&modes);
    return std::vector<std::uint8_t>(p, p + sizeof modes);
}

struct termios modesOf(const std::vector<std::uint8_t>& bytes) {
    struct termios modes {};
    std::memcpy(&modes, bytes.data(), std::min(bytes.size(), sizeof modes));
    return modes;
}

struct TerminalSize {
    int rows;
    int columns;
};

TerminalSize sizeOf(const TerminalCapabilities& caps) {
    struct winsize size {};
    if (::ioctl(kOutput, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return {size.ws_row, size.ws_col};
    }
    if (caps.lines > 0 && caps.columns > 0) return {caps.lines, caps.columns};
    return {kScreenRows, kScreenCols};
}

bool bigEnough(TerminalSize size) { return size.rows >= kScreenRows && size.columns >= kScreenCols; }

class TtyTerminal;

// F1, Esc, Q and Ctrl-C (a key: the modes are raw) end the suite while the
// window is too small for its screen (kTooSmallQuitKeys).
bool leavesWhileTooSmall(const Key& key);

class TtyDisplay final : public Display {
public:
    explicit TtyDisplay(TtyTerminal& terminal) : terminal_(terminal) {}
    void show(const Screen& screen) override;

private:
    TtyTerminal& terminal_;
};

class TtyKeyboard final : public Keyboard {
public:
    explicit TtyKeyboard(TtyTerminal& terminal) : terminal_(terminal) {}
    Key waitKey() override;
    Key waitKey(std::chrono::milliseconds timeout) override;

private:
    TtyTerminal& terminal_;
};

class TtyTerminal final : public Terminal {
public:
    struct Start {
        TerminalCapabilities caps;
        LocaleCharset charset;
        TerminalSize size;
        TerminalSpeaker::Sound sound;
        SavedTerminalState state;
        bool inherited;
        const Screen* shown;
    };

    TtyTerminal(const Screen& screen, Start start);
    ~TtyTerminal() override;

    Display& display() override { return display_; }
    Keyboard& keyboard() override { return keyboard_; }
    Speaker& speaker() override { return speaker_; }
    void prepareHandOver() override;
    void restore() override;

    void show(const Screen& screen);
    Key readKey(std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    using Clock = std::chrono::steady_clock;

    // A terminal that cannot be written to any more is gone: the program
    // ends as a hang-up ends it, and no picture counts as shown.
    void send(const std::string& bytes) const {
        if (!writeRaw(bytes.data(), bytes.size())) endAsHangUp();
    }
    void handleWakeUps();
    void fitToSize(bool repaint);
    void askToGrow(TerminalSize size) const;
    void ring() const;
    void publishState(bool pictureShown) const;
    void removeSignalHandlers();
    void terminalGone();
    [[noreturn]] void quitWhileTooSmall();

    const Screen& screen_;
    TerminalWriter writer_;
    ShownScreen shown_;
    KeyDecoder decoder_;
    SavedTerminalState state_;
    bool tooSmall_ = false;
    bool clearPending_ = false;  // the next picture starts with a clear
    bool frameOpen_ = false;     // the program before began a frame: the first picture ends it
    bool active_ = true;
    bool handedOver_ = false;
    Clock::time_point lastByte_{};
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    struct sigaction previous_[std::size(kTerminatingSignals) + 3] = {};

    TtyDisplay display_{*this};
    TtyKeyboard keyboard_{*this};
    TerminalSpeaker speaker_;
};

void TtyDisplay::show(const Screen& screen) { terminal_.show(screen); }

Key TtyKeyboard::waitKey() { return terminal_.readKey(std::nullopt); }

Key TtyKeyboard::waitKey(std::chrono::milliseconds timeout) {
    return terminal_.readKey(std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds(0)));
}

TtyTerminal::TtyTerminal(const Screen& screen, Start start)
    : screen_(screen),
      writer_(start.caps, start.size.rows, start.size.columns, glyphTableFor(start.charset, start.caps)),
      state_(std::move(start.state)),
      speaker_(start.sound, TerminalSpeaker::Hooks{
                                [this] { show(screen_); },
                                [this] { ring(); },
                                [](TerminalSpeaker::Clock::duration d) { std::this_thread::sleep_for(d); },
                                [] { return TerminalSpeaker::Clock::now(); },
                            }) {
    for (const auto& [bytes, key] : start.caps.keySequences) decoder_.addSequence(bytes, key);
    if (!start.charset.utf8) decoder_.useSingleByteCharset(start.charset.upperHalf);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot prepare the terminal: ") + std::strerror(errno));
    }
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];

    // From here on the terminal is changed; everything that can fail is done.
    emergency.original = modesOf(state_.modes);
    emergency.program = rawModes(emergency.original);
    ::tcsetattr(kInput, TCSADRAIN, &emergency.program);
    copyInto(emergency.leave, sizeof emergency.leave, emergency.leaveLength, writer_.leave(state_.alternateScreen));
    std::string resume = state_.alternateScreen ? writer_.capabilities().enterAlternateScreen : std::string();
    copyInto(emergency.enter, sizeof emergency.enter, emergency.enterLength, resume);
    emergency.wakeFd = wakeWrite_;
    emergency.armed = 1;

    static bool atExitRegistered = false;
    if (!atExitRegistered) {
        std::atexit(restoreAtExit);
        atExitRegistered = true;
    }
    std::size_t slot = 0;
    auto install = [&](int signal, void (*handler)(int), int flags) {
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &previous_[slot++]);
    };
    for (int signal : kTerminatingSignals) install(signal, onTerminatingSignal, 0);
    install(SIGWINCH, onResize, SA_RESTART);
    install(SIGTSTP, onStop, SA_RESTART);
    install(SIGCONT, onContinue, SA_RESTART);

    publishState(false);

    if (!start.inherited) {
        send(writer_.enter(state_.alternateScreen));
        clearPending_ = true;
    } else if (start.shown != nullptr && state_.pictureShown) {
        // The terminal shows the previous program's screen but for the cells
        // it did not send: only what differs from that goes out.
        shown_ = ShownScreen(*start.shown);
        for (const ShownCell& cell : state_.differences)
            shown_.set(cell.row, cell.col, cell.known ? std::optional<Cell>(Cell{cell.ch, cell.attr}) : std::nullopt);
    } else {
        clearPending_ = true;
    }
    frameOpen_ = start.inherited && state_.frameBegun;
    state_.differences.clear();
    state_.frameBegun = false;
    if (!bigEnough(start.size)) {
        askToGrow(start.size);
        fitToSize(false);
    }
}

void TtyTerminal::ring() const {
    const std::string bell = writer_.bell();
    if (!bell.empty()) {
        send(bell);
    } else {
        sendCapability(writer_.capabilities().flash, kOutput);
    }
}

void TtyTerminal::askToGrow(TerminalSize size) const {
    // There is no terminfo capability for it; terminals that follow ECMA-48
    // (their cursor address starts with CSI) take xterm's window operation
    // or ignore it as a sequence they do not know.
    if (!writer_.capabilities().cursorAddress.starts_with("\x1b[")) return;
    const int rows = std::max(size.rows, kScreenRows);
    const int columns = std::max(size.columns, kScreenCols);
    send("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t");
}

TtyTerminal::~TtyTerminal() {
    if (active_ && !handedOver_) restore();
    emergency.wakeFd = -1;
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void TtyTerminal::publishState(bool pictureShown) const {
    SavedTerminalState published = state_;
    published.pictureShown = pictureShown;
    ::setenv(kTerminalStateVariable, encodeTerminalState(published).c_str(), 1);
}

void TtyTerminal::removeSignalHandlers() {
    std::size_t slot = 0;
    for (int signal : kTerminatingSignals) ::sigaction(signal, &previous_[slot++], nullptr);
    ::sigaction(SIGWINCH, &previous_[slot++], nullptr);
    ::sigaction(SIGTSTP, &previous_[slot++], nullptr);
    ::sigaction(SIGCONT, &previous_[slot++], nullptr);
}

void TtyTerminal::show(const Screen& screen) {
    if (!active_) return;
    handleWakeUps();
    // While the window is too small its message stays; the picture follows
    // in full when it is big enough again.
    std::string bytes;
    if (!tooSmall_) {
        // A clear waits for the picture, so that it can blank in the picture's colours.
        if (clearPending_) {
            bytes = writer_.clear(screen, shown_);
            clearPending_ = false;
        }
        bytes += writer_.update(screen, shown_);
    }
    // The frame the program before began ends with this first picture: the
    // two programs' pictures appear as one.
    if (frameOpen_) {
        bytes += writer_.endFrame();
        frameOpen_ = false;
    }
    if (!bytes.empty()) send(bytes);
}

void TtyTerminal::fitToSize(bool repaint) {
    TerminalSize size = sizeOf(writer_.capabilities());
    bool sizeChanged = size.rows != writer_.rows() || size.columns != writer_.columns();
    writer_.resize(size.rows, size.columns);
    if (!bigEnough(size)) {
        tooSmall_ = true;
        shown_.forget();
        send(writer_.tooSmall());
        return;
    }
    if (tooSmall_) {
        // What was typed while the message stood is not for the screen that comes back.
        ::tcflush(kInput, TCIFLUSH);
        decoder_.clear();
    }
    if (tooSmall_ || sizeChanged || repaint) {
        // Terminals differ in what a resize does to the picture: send it whole.
        tooSmall_ = false;
        shown_.forget();
        clearPending_ = true;
    }
}

void TtyTerminal::handleWakeUps() {
    char reasons[64];
    bool resized = false;
    bool resumed = false;
    for (;;) {
        ssize_t n = ::read(wakeRead_, reasons, sizeof reasons);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            resized |= reasons[i] == kWakeResize;
            resumed |= reasons[i] == kWakeResumed;
        }
    }
    // A resize may come from a new terminal of the same size (a browser tab
    // of the gateway that reattaches), which shares none of the old one's state.
    if (resized || resumed) writer_.forgetState();
    if (resized || resumed) fitToSize(true);
}

bool leavesWhileTooSmall(const Key& key) {
    return key == keys::F1 || key == keys::Esc || key == "q" || key == "Q" || key == "\x03";
}

void TtyTerminal::quitWhileTooSmall() {
    // As the suite's quit ends it: the terminal given back as it was before
    // the suite, the run's private block directory removed, status 0. No
    // program is in the middle of a change while it waits for a key.
    restore();
    removeInEmergency();
    std::exit(0);
}

void TtyTerminal::terminalGone() {
    // End of input: the terminal hung up (or was closed under us). Waiting
    // again would spin, and going on would start program after program
    // without anyone there: end as a lost connection ends the suite.
    endAsHangUp();
}

Key TtyTerminal::readKey(std::optional<Clock::time_point> deadline) {
    if (!active_) throw std::logic_error("the terminal was given back; no keys can be read");
    for (;;) {
        show(screen_);
        if (std::optional<Key> key = decoder_.next()) {
            if (!tooSmall_) return *key;
            // Typed blind: the operator cannot see what it would do, so it is
            // dropped; only the way out works, as the message says.
            if (leavesWhileTooSmall(*key)) quitWhileTooSmall();
            continue;
        }
        Clock::time_point now = Clock::now();
        int timeoutMs = -1;
        if (decoder_.pending()) {
            Clock::time_point expiry = lastByte_ + kEscapeDelay;
            if (now >= expiry) {
                decoder_.expire();
                continue;
            }
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(expiry - now).count());
        }
        if (deadline) {
            auto untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
            int capped = static_cast<int>(std::clamp<long long>(untilDeadline, 0, 1 << 30));
            timeoutMs = timeoutMs < 0 ? capped : std::min(timeoutMs, capped);
        }

        struct pollfd watched[2] = {{kInput, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int ready = ::poll(watched, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("cannot read the keyboard: ") + std::strerror(errno));
        }
        // Nothing came in time. A held Esc stays held: the next wait decides it.
        if (ready == 0 && deadline && Clock::now() >= *deadline) return Key{};
        if (watched[1].revents & POLLIN) handleWakeUps();
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // One byte at a time: keys typed ahead of a hand-over stay in the
            // terminal for the next program.
            char byte;
            ssize_t n = ::read(kInput, &byte, 1);
            if (n == 1) {
                decoder_.feed(std::string_view(&byte, 1));
                lastByte_ = Clock::now();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                terminalGone();
            }
        }
    }
}

void TtyTerminal::prepareHandOver() {
    if (!active_) return;
    handleWakeUps();
    // The last picture is not sent: the next program sends what its first
    // picture needs, against what the terminal shows, so that nothing is
    // sent twice (a menu box cleared just before the next screen covers it).
    // Where the terminal can hold its output, a frame begins here and the
    // next program's first picture ends it.
    SavedTerminalState published = state_;
    published.pictureShown = !tooSmall_ && !clearPending_;
    if (published.pictureShown) {
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int col = 1; col <= kScreenCols; ++col) {
                const Cell want = screen_.cell(row, col);
                if (shown_.knows(row, col) && shown_.cell(row, col) == want) continue;
                ShownCell cell{row, col, shown_.knows(row, col), shown_.cell(row, col).ch, shown_.cell(row, col).attr};
                published.differences.push_back(cell);
            }
        }
    }
    // A frame the program before began and this one never ended goes on into the next.
    const std::string begin = frameOpen_ ? std::string() : writer_.beginFrame();
    published.frameBegun = frameOpen_ || !begin.empty();
    ::setenv(kTerminalStateVariable, encodeTerminalState(published).c_str(), 1);
    if (!begin.empty()) send(begin);
    handedOver_ = true;
}

void TtyTerminal::restore() {
    if (!active_) return;
    active_ = false;
    restoreInEmergency();
    removeSignalHandlers();
    emergency.wakeFd = -1;
    ::unsetenv(kTerminalStateVariable);
}

// Leaves the picture (the alternate screen) and puts back the modes of a
// terminal an earlier program of the suite left raw; `caps` null: looked up.
void giveBackSaved(const SavedTerminalState& saved, const TerminalCapabilities* caps) {
    std::optional<TerminalCapabilities> loaded;
    if (caps == nullptr) {
        std::optional<std::string> type = environmentVariable("TERM");
        try {
            if (type && !type->empty()) loaded = TerminalCapabilities::load(std::string(*type));
        } catch (const std::exception&) {
            // Without a description only the modes can be put back.
        }
        if (loaded) caps = &*loaded;
    }
    if (caps != nullptr && ::isatty(kOutput)) {
        const TerminalSize size = sizeOf(*caps);
        TerminalWriter writer(*caps, size.rows, size.columns, glyphTableFor(LocaleCharset::fromEnvironment(), *caps));
        std::string leave = writer.leave(saved.alternateScreen);
        writeRaw(leave.data(), leave.size());
    }
    struct termios modes = modesOf(saved.modes);
    ::tcsetattr(kInput, TCSADRAIN, &modes);
    ::unsetenv(kTerminalStateVariable);
}

// The state an earlier program of the suite left for this terminal, if any.
std::optional<SavedTerminalState> inheritedState() {
    std::optional<std::string> text = environmentVariable(kTerminalStateVariable);
    if (!text) return std::nullopt;
    std::optional<SavedTerminalState> saved = decodeTerminalState(*text, sizeof(struct termios));
    struct stat terminal {};
    std::uint64_t device = ::fstat(kInput, &terminal) == 0 ? static_cast<std::uint64_t>(terminal.st_rdev) : 0;
    if (saved && saved->device != device) saved.reset();  // left by a suite on another terminal
    return saved;
}

}  // namespace

void Terminal::giveBack() {
    if (!::isatty(kInput)) return;
    if (std::optional<SavedTerminalState> saved = inheritedState()) giveBackSaved(*saved, nullptr);
}

std::unique_ptr<Terminal> Terminal::open(const Screen& screen, const Screen* shown) {
    if (!::isatty(kInput) || !::isatty(kOutput)) {
        throw std::runtime_error("the programs need a terminal: standard input and output must both be one");
    }
    std::optional<std::string> type = environmentVariable("TERM");
    if (!type || type->empty()) throw std::runtime_error("TERM is not set: the programs need to know the terminal type");

    TtyTerminal::Start start{
        TerminalCapabilities::load(std::string(*type)),
        LocaleCharset::fromEnvironment(),
        {0, 0},
        TerminalSpeaker::soundFromSetting(environmentVariable("ZP_SPEAKER")),
        {},
        false,
        shown,
    };

    struct stat terminal {};
    std::uint64_t device = ::fstat(kInput, &terminal) == 0 ? static_cast<std::uint64_t>(terminal.st_rdev) : 0;
    std::optional<SavedTerminalState> saved = inheritedState();
    start.inherited = saved.has_value();
    if (saved) {
        start.state = *saved;
    } else {
        struct termios modes {};
        if (::tcgetattr(kInput, &modes) != 0) {
            throw std::runtime_error(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
        }
        start.state.modes = bytesOf(modes);
        start.state.device = device;
        start.state.alternateScreen = !start.caps.enterAlternateScreen.empty();
    }

    // A window too small is no reason to refuse: the terminal is asked to
    // grow, and its message stands in for the screen until it is big enough.
    start.size = sizeOf(start.caps);
    return std::make_unique<TtyTerminal>(screen, std::move(start));
}

}  // namespace zp
