/*
 * Turns tones and beeps into calls on the caller's hooks: show the picture, ring, then wait. Both
 * record when their sound ended, and tone uses that to decide whether to ring again.
 */
#include "platform/terminal/terminal_speaker.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace zp {

TerminalSpeaker::TerminalSpeaker(Sound sound, Hooks hooks) : sound_(sound), hooks_(std::move(hooks)) {}

TerminalSpeaker::Sound TerminalSpeaker::soundFromSetting(std::optional<std::string_view> value) {
    if (!value || value->empty() || *value == "bell") return Sound::bell;
    if (*value == "silent") return Sound::silent;
    throw std::runtime_error("ZP_SPEAKER is \"" + std::string(*value) + "\"; it must be \"bell\" or \"silent\"");
}

void TerminalSpeaker::ring() {
    if (sound_ == Sound::bell && hooks_.ring) hooks_.ring();
}

void TerminalSpeaker::tone(int hertz, double ticks) {
    // Silent is silent at once: nothing to show before, nothing to wait out.
    if (sound_ == Sound::silent) return;
    if (hooks_.show) hooks_.show();
    // NaN, infinite, zero or negative ticks mean no wait; a non-finite value could not be
    // converted to a clock duration.
    double seconds = std::isfinite(ticks) && ticks > 0 ? ticks / kTicksPerSecond : 0.0;
    bool startsRun = !lastSoundEnd_ || hooks_.now() - *lastSoundEnd_ > kRunGap;
    if (hertz >= kLowestTone && startsRun) ring();
    if (seconds > 0) {
        hooks_.pause(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
    // A rest leaves the end time alone, so its length counts towards the gap: at 18.2 ticks a
    // second, two ticks (110 ms) start a new run, one (55 ms) does not.
    if (hertz >= kLowestTone) lastSoundEnd_ = hooks_.now();
}

void TerminalSpeaker::beep() {
    if (sound_ == Sound::silent) return;
    if (hooks_.show) hooks_.show();
    ring();
    hooks_.pause(kBeepLength);
    lastSoundEnd_ = hooks_.now();
}

}  // namespace zp
