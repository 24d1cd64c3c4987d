#pragma once
// The speaker on a terminal: the terminal's bell, or nothing, chosen by the
// environment variable ZP_SPEAKER ("bell", the default, or "silent"). A
// terminal bell has no pitch or length, so a run of tones rings it once; but
// every sound rung takes about as long as the PC's would (a tone its ticks at
// 18.2 a second, a beep a quarter of a second), so that a program that beeps
// in a loop is paced as on the PC and does not flood the terminal with bells.
// A silent speaker takes no time: the programs that wait for a key while they
// beep are paced by that wait, not by the sound.

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/terminal/speaker.h"

namespace zp {

class TerminalSpeaker final : public Speaker {
public:
    enum class Sound { bell, silent };

    using Clock = std::chrono::steady_clock;
    struct Hooks {
        std::function<void()> show;                        // the picture goes out before a sound
        std::function<void()> ring;                        // one bell
        std::function<void(Clock::duration)> pause;        // waits; the program makes the sound
        std::function<Clock::time_point()> now;
    };

    // Tones closer together than this are one run: one bell.
    static constexpr std::chrono::milliseconds kRunGap{100};
    static constexpr std::chrono::milliseconds kBeepLength{250};
    static constexpr int kLowestTone = 37;  // anything lower is a rest

    TerminalSpeaker(Sound sound, Hooks hooks);

    // ZP_SPEAKER's value (unset: bell). Throws std::runtime_error for an unknown one.
    static Sound soundFromSetting(std::optional<std::string_view> value);

    void tone(int hertz, double ticks) override;
    void beep() override;

private:
    void ring();

    Sound sound_;
    Hooks hooks_;
    std::optional<Clock::time_point> lastSoundEnd_;
};

}  // namespace zp
