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
    int flags = (state.alternateScreen ? 1 : 0) | (state.pictureShown ? 2 : 0);
    std::string out = "1:" + std::to_string(flags) + ":";
    char device[24];
    auto [end, ec] = std::to_chars(device, device + sizeof device, state.device, 16);
    (void)ec;
    out.append(device, end);
    out += ':';
    for (std::uint8_t byte : state.modes) {
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 15];
    }
    return out;
}

std::optional<SavedTerminalState> decodeTerminalState(std::string_view text, std::size_t modesSize) {
    if (takeField(text) != "1") return std::nullopt;
    std::string_view flags = takeField(text);
    std::string_view device = takeField(text);
    std::string_view modes = text;
    if (modes.find(':') != std::string_view::npos) return std::nullopt;

    SavedTerminalState state;
    int flagValue = 0;
    auto [flagsEnd, flagsError] = std::from_chars(flags.data(), flags.data() + flags.size(), flagValue);
    if (flags.empty() || flagsError != std::errc{} || flagsEnd != flags.data() + flags.size() || flagValue < 0 || flagValue > 3) {
        return std::nullopt;
    }
    state.alternateScreen = (flagValue & 1) != 0;
    state.pictureShown = (flagValue & 2) != 0;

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
    return state;
}

}  // namespace zp
