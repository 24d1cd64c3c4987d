#include "platform/terminal/terminal_state.h"

#include <charconv>

namespace zp {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits off the text up to the next ':' (or the end).
std::string_view takeField(std::string_view& text) {
    std::size_t colon = text.find(':');
    std::string_view field = text.substr(0, colon);
    text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    return field;
}

}  // namespace

std::string encodeTerminalState(const SavedTerminalState& state) {
    int flags = (state.alternateScreen ? 1 : 0) | (state.pictureShown ? 2 : 0) | (state.frameBegun ? 4 : 0);
    std::string out = "1:" + std::to_string(flags) + ":";
    char device[24];
    auto [end, ec] = std::to_chars(device, device + sizeof device, state.device, 16);
    (void)ec;
    out.append(device, end);
    out += ':';
    auto hex = [&out](int byte) {
        out += kHexDigits[(byte >> 4) & 15];
        out += kHexDigits[byte & 15];
    };
    for (std::uint8_t byte : state.modes) hex(byte);
    if (!state.differences.empty()) {
        out += ':';
        for (const ShownCell& cell : state.differences) {
            hex(cell.row);
            hex(cell.col);
            if (cell.known) {
                hex(cell.ch);
                hex(cell.attr);
            } else {
                out += "----";
            }
        }
    }
    return out;
}

std::optional<SavedTerminalState> decodeTerminalState(std::string_view text, std::size_t modesSize) {
    if (takeField(text) != "1") return std::nullopt;
    std::string_view flags = takeField(text);
    std::string_view device = takeField(text);
    const bool hasDifferences = text.find(':') != std::string_view::npos;
    std::string_view modes = takeField(text);
    std::string_view differences = text;
    if (differences.find(':') != std::string_view::npos) return std::nullopt;
    if (hasDifferences && (differences.empty() || differences.size() % 8 != 0)) return std::nullopt;

    SavedTerminalState state;
    int flagValue = 0;
    auto [flagsEnd, flagsError] = std::from_chars(flags.data(), flags.data() + flags.size(), flagValue);
    if (flags.empty() || flagsError != std::errc{} || flagsEnd != flags.data() + flags.size() || flagValue < 0 || flagValue > 7) {
        return std::nullopt;
    }
    state.alternateScreen = (flagValue & 1) != 0;
    state.pictureShown = (flagValue & 2) != 0;
    state.frameBegun = (flagValue & 4) != 0;

    auto [deviceEnd, deviceError] = std::from_chars(device.data(), device.data() + device.size(), state.device, 16);
    if (device.empty() || deviceError != std::errc{} || deviceEnd != device.data() + device.size()) return std::nullopt;

    if (modes.size() != modesSize * 2) return std::nullopt;
    state.modes.reserve(modesSize);
    for (std::size_t i = 0; i < modes.size(); i += 2) {
        int high = hexValue(modes[i]);
        int low = hexValue(modes[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        state.modes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    auto byteAt = [&differences](std::size_t at) {
        int high = hexValue(differences[at]);
        int low = hexValue(differences[at + 1]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    };
    for (std::size_t at = 0; at < differences.size(); at += 8) {
        ShownCell cell;
        cell.row = byteAt(at);
        cell.col = byteAt(at + 2);
        if (cell.row < 1 || cell.row > 25 || cell.col < 1 || cell.col > 80) return std::nullopt;
        if (differences.substr(at + 4, 4) != "----") {
            int ch = byteAt(at + 4);
            int attr = byteAt(at + 6);
            if (ch < 0 || attr < 0) return std::nullopt;
            cell.known = true;
            cell.ch = static_cast<std::uint8_t>(ch);
            cell.attr = static_cast<std::uint8_t>(attr);
        }
        state.differences.push_back(cell);
    }
    return state;
}

}  // namespace zp
