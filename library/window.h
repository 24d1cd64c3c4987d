#pragma once
// Framed pop-up windows over the text screen: a stack of at most nine,
// each saving the cells it covers and putting them back, byte for byte,
// when it is closed.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zp {

struct WindowLevel {
    int frameTop = 0;
    int frameLeft = 0;
    int frameHeight = 0;
    int frameWidth = 0;
    std::uint8_t fillAttr = 0;
    std::uint8_t frameAttr = 0;
    std::vector<std::uint8_t> saveBuffer;
};

struct WindowStack {
    static constexpr int kMaxDepth = 9;
    int depth = 0;
    std::array<WindowLevel, kMaxDepth> levels{};
    // The system options program's open also sets the print colours to
    // normal; the copies in the other programs leave them as they were.
    bool openSetsNormalColors = false;
};

struct ProgramContext;

}  // namespace zp
