#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/core/cp437.h"

namespace zp {

namespace {

constexpr char kEsc = '\x1b';

Key ch(char c) { return Key(1, c); }

bool isParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

std::vector<KeySequence> makeStandardSequences() {
    using namespace keys;
    using namespace pc_keys;
    std::vector<KeySequence> table = {
        // Function keys: xterm and tmux (SS3 for F1-F4), rxvt and screen, the Linux console.
        {"\x1bOP", F1}, {"\x1b[11~", F1}, {"\x1b[[A", F1},
        {"\x1bOQ", F2}, {"\x1b[12~", F2}, {"\x1b[[B", F2},
        {"\x1bOR", F3}, {"\x1b[13~", F3}, {"\x1b[[C", F3},
        {"\x1bOS", F4}, {"\x1b[14~", F4}, {"\x1b[[D", F4},
        {"\x1b[15~", F5}, {"\x1b[[E", F5},
        {"\x1b[17~", F6}, {"\x1b[18~", F7}, {"\x1b[19~", F8}, {"\x1b[20~", F9}, {"\x1b[21~", F10},
        {"\x1b[23~", F11}, {"\x1b[24~", F12},
        // Cursor keys, in normal and in application cursor mode.
        {"\x1b[A", Up}, {"\x1bOA", Up},
        {"\x1b[B", Down}, {"\x1bOB", Down},
        {"\x1b[C", Right}, {"\x1bOC", Right},
        {"\x1b[D", Left}, {"\x1bOD", Left},
        {"\x1b[H", Home}, {"\x1bOH", Home}, {"\x1b[1~", Home}, {"\x1b[7~", Home},
        {"\x1b[F", End}, {"\x1bOF", End}, {"\x1b[4~", End}, {"\x1b[8~", End},
        {"\x1b[5~", PgUp}, {"\x1b[6~", PgDn},
        {"\x1b[2~", Insert}, {"\x1b[3~", Delete},
        {"\x1b[Z", ShiftTab},
        // The keypad in application mode: its digits and signs are still those characters.
        {"\x1bOM", Enter},
        {"\x1bOj", ch('*')}, {"\x1bOk", ch('+')}, {"\x1bOl", ch(',')}, {"\x1bOm", ch('-')},
        {"\x1bOn", ch('.')}, {"\x1bOo", ch('/')}, {"\x1bOX", ch('=')},
        // The keypad's centre key, which has no cursor meaning, is its digit.
        {"\x1bOE", ch('5')}, {"\x1b[E", ch('5')}, {"\x1b[G", ch('5')},
    };
    for (char digit = '0'; digit <= '9'; ++digit) {
        table.push_back({std::string("\x1bO") + static_cast<char>('p' + (digit - '0')), ch(digit)});
    }
    return table;
}

struct CapabilityKey {
    std::string_view capability;
    Key key;
};

const std::vector<CapabilityKey>& capabilityTable() {
    using namespace keys;
    using namespace pc_keys;
    static const std::vector<CapabilityKey> table = {
        {"kf1", F1}, {"kf2", F2}, {"kf3", F3}, {"kf4", F4}, {"kf5", F5}, {"kf6", F6},
        {"kf7", F7}, {"kf8", F8}, {"kf9", F9}, {"kf10", F10}, {"kf11", F11}, {"kf12", F12},
        {"kcuu1", Up}, {"kcud1", Down}, {"kcub1", Left}, {"kcuf1", Right},
        {"khome", Home}, {"kend", End}, {"kpp", PgUp}, {"knp", PgDn},
        {"kich1", Insert}, {"kdch1", Delete}, {"kcbt", ShiftTab},
        {"kbs", Backspace}, {"kent", Enter},
        // The corners and centre of the keypad are its digits 7, 9, 5, 1 and 3.
        {"ka1", ch('7')}, {"ka3", ch('9')}, {"kb2", ch('5')}, {"kc1", ch('1')}, {"kc3", ch('3')},
    };
    return table;
}

}  // namespace

const std::vector<KeySequence>& standardKeySequences() {
    static const std::vector<KeySequence> table = makeStandardSequences();
    return table;
}

std::optional<Key> keyOfCapability(std::string_view capability) {
    for (const auto& entry : capabilityTable()) {
        if (entry.capability == capability) return entry.key;
    }
    return std::nullopt;
}

const std::vector<std::string_view>& keyCapabilities() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& entry : capabilityTable()) out.push_back(entry.capability);
        return out;
    }();
    return names;
}

KeyDecoder::KeyDecoder() : sequences_(standardKeySequences()) {}

void KeyDecoder::addSequence(std::string_view bytes, const Key& key) {
    if (bytes.size() < 2 || bytes.front() != kEsc) return;
    // The terminal's own meaning wins over the standard table.
    std::erase_if(sequences_, [&](const KeySequence& s) { return s.bytes == bytes; });
    sequences_.insert(sequences_.begin(), KeySequence{std::string(bytes), key});
}

void KeyDecoder::feed(std::string_view bytes) {
    buffer_.append(bytes);
    drain(false);
}

std::optional<Key> KeyDecoder::next() {
    drain(false);
    if (ready_.empty()) return std::nullopt;
    Key key = std::move(ready_.front());
    ready_.pop_front();
    return key;
}

void KeyDecoder::useSingleByteCharset(const std::array<char32_t, 128>& upperHalf) { upperHalf_ = upperHalf; }

void KeyDecoder::expire() { drain(true); }

void KeyDecoder::drain(bool expired) {
    while (!buffer_.empty()) {
        Key key;
        std::size_t used = 0;
        Step step = decodeFront(expired, key, used);
        if (step == Step::needMore) return;
        if (step == Step::key) ready_.push_back(std::move(key));
        buffer_.erase(0, std::max<std::size_t>(used, 1));
    }
}

KeyDecoder::Step KeyDecoder::decodeFront(bool expired, Key& key, std::size_t& used) const {
    auto b = static_cast<unsigned char>(buffer_[0]);
    used = 1;
    if (b == 0x1b) return decodeEscape(expired, key, used);
    if (b >= 0x80 && upperHalf_) {
        std::optional<std::uint8_t> byte = cp437::fromUnicode((*upperHalf_)[b - 0x80]);
        if (!byte) return Step::ignored;
        key = Key(1, static_cast<char>(*byte));
        return Step::key;
    }
    if (b >= 0x80) return decodeUtf8(expired, key, used);
    if (b == 0x00) return Step::ignored;  // Ctrl-@ has no one-character form
    if (b == 0x7f || b == 0x08) {
        key = keys::Backspace;
        return Step::key;
    }
    key = Key(1, static_cast<char>(b));
    return Step::key;
}

KeyDecoder::Step KeyDecoder::decodeEscape(bool expired, Key& key, std::size_t& used) const {
    std::string_view held(buffer_);

    const KeySequence* match = nullptr;
    bool couldGrow = false;
    for (const auto& s : sequences_) {
        if (held.starts_with(s.bytes)) {
            if (!match || s.bytes.size() > match->bytes.size()) match = &s;
        } else if (s.bytes.starts_with(held)) {
            couldGrow = true;
        }
    }
    if (match) {
        key = match->key;
        used = match->bytes.size();
        return Step::key;
    }

    // An Esc not followed (in time) by the rest of a sequence is the Esc key;
    // what followed it is decoded on its own.
    auto lone = [&] {
        key = keys::Esc;
        used = 1;
        return Step::key;
    };
    auto incomplete = [&] { return expired ? lone() : Step::needMore; };

    if (couldGrow && !expired) return Step::needMore;
    if (held.size() == 1) return incomplete();

    auto introducer = static_cast<unsigned char>(held[1]);
    if (introducer != '[' && introducer != 'O') return lone();  // Esc Esc, or Alt with a key: Esc first

    if (introducer == '[' && held.size() >= 3 && held[2] == '[') {
        // The Linux console's function keys: Esc [ [ and one letter.
        if (held.size() < 4) return incomplete();
        used = 4;
        return Step::ignored;
    }

    // A control sequence: parameters, intermediates, one final byte. One this
    // system has no key for (a modified key, a terminal's report) is dropped whole.
    std::size_t i = 2;
    while (i < held.size() && isParameterByte(static_cast<unsigned char>(held[i]))) ++i;
    while (i < held.size() && isIntermediateByte(static_cast<unsigned char>(held[i]))) ++i;
    if (i == held.size()) return incomplete();
    if (isFinalByte(static_cast<unsigned char>(held[i]))) {
        used = i + 1;
        return Step::ignored;
    }
    // Broken off by another byte: drop what came so far.
    used = i;
    return Step::ignored;
}

KeyDecoder::Step KeyDecoder::decodeUtf8(bool expired, Key& key, std::size_t& used) const {
    auto lead = static_cast<unsigned char>(buffer_[0]);
    std::size_t length = 0;
    char32_t ch = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        ch = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        ch = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        ch = lead & 0x07;
        smallest = 0x10000;
    } else {
        used = 1;  // a stray continuation byte, or a byte UTF-8 never uses
        return Step::ignored;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= buffer_.size()) {
            if (!expired) return Step::needMore;
            used = i;
            return Step::ignored;
        }
        auto next = static_cast<unsigned char>(buffer_[i]);
        if ((next & 0xC0) != 0x80) {
            used = i;  // cut short: the new byte starts afresh
            return Step::ignored;
        }
        ch = (ch << 6) | (next & 0x3F);
    }
    used = length;
    if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return Step::ignored;
    if (ch < 0x80) return Step::ignored;
    std::optional<std::uint8_t> byte = cp437::fromUnicode(ch);
    if (!byte) return Step::ignored;
    key = Key(1, static_cast<char>(*byte));
    return Step::key;
}

}  // namespace zp
