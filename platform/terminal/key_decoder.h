#pragma once
// Turns what a terminal sends for a key press into the PC key codes of
// keyboard.h: one character, or character 0 and the scan code for function
// and cursor keys. The decoder is fed bytes and hands out keys; it knows the
// sequences of the common terminals (xterm, tmux and screen, the Linux
// console, rxvt) in both cursor-key and keypad modes, and takes a terminal's
// own sequences from its terminfo description on top. Keypad digits arrive as
// digits whatever mode the keypad is in.

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keyboard.h"

namespace zp {

namespace pc_keys {
inline const Key F3 = keys::scan(61);
inline const Key F4 = keys::scan(62);
inline const Key F5 = keys::scan(63);
inline const Key F6 = keys::scan(64);
inline const Key F7 = keys::scan(65);
inline const Key F8 = keys::scan(66);
inline const Key F9 = keys::scan(67);
inline const Key F10 = keys::scan(68);
inline const Key F11 = keys::scan(133);
inline const Key F12 = keys::scan(134);
inline const Key Insert = keys::scan(82);
inline const Key Delete = keys::scan(83);
inline const Key ShiftTab = keys::scan(15);
}  // namespace pc_keys

// How long a lone Esc waits for the rest of a sequence before it counts as
// the Esc key.
inline constexpr std::chrono::milliseconds kEscapeDelay{50};

struct KeySequence {
    std::string bytes;
    Key key;
};

// The sequences of the common terminals.
const std::vector<KeySequence>& standardKeySequences();

// The PC key of a terminfo key capability ("kf1", "kcuu1", "ka1", ...), for
// taking a terminal's own sequences from its description; nothing for a
// capability this system has no key for.
std::optional<Key> keyOfCapability(std::string_view capability);
// The capabilities keyOfCapability knows.
const std::vector<std::string_view>& keyCapabilities();

class KeyDecoder {
public:
    KeyDecoder();

    // A sequence of this terminal, from its description. Sequences that do
    // not start with Esc are left to the byte rules.
    void addSequence(std::string_view bytes, const Key& key);

    // A keyboard in a locale of one byte a character (not UTF-8): the
    // character each byte of 128-255 stands for (0: none).
    void useSingleByteCharset(const std::array<char32_t, 128>& upperHalf);

    // Bytes as read from the terminal.
    void feed(std::string_view bytes);

    // The next key decoded, or nothing when more bytes are needed first.
    std::optional<Key> next();

    // True when the held bytes may be the start of a longer sequence (or of
    // a UTF-8 character): the reader waits kEscapeDelay for more, then calls
    // expire().
    bool pending() const { return !buffer_.empty(); }

    // No more bytes followed the held ones: a lone Esc is the Esc key, the
    // bytes after it are decoded afresh, a cut-off character is dropped.
    void expire();

    // Drops every byte held and every key not yet handed out.
    void clear() {
        buffer_.clear();
        ready_.clear();
    }

private:
    enum class Step { key, ignored, needMore };
    Step decodeFront(bool expired, Key& key, std::size_t& used) const;
    Step decodeEscape(bool expired, Key& key, std::size_t& used) const;
    Step decodeUtf8(bool expired, Key& key, std::size_t& used) const;
    void drain(bool expired);

    std::optional<std::array<char32_t, 128>> upperHalf_;
    std::vector<KeySequence> sequences_;
    std::string buffer_;
    std::deque<Key> ready_;
};

}  // namespace zp
