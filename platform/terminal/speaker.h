#pragma once
// The PC speaker: tones of a frequency for a number of clock ticks
// (18.2 per second) and a beep.

#include <string>
#include <vector>

namespace zp {

inline constexpr double kTicksPerSecond = 18.2;

class Speaker {
public:
    virtual ~Speaker() = default;
    virtual void tone(int hertz, double ticks) = 0;
    virtual void beep() = 0;
};

class SilentSpeaker final : public Speaker {
public:
    void tone(int, double) override {}
    void beep() override {}
};

// Remembers what was sounded, for tests.
class RecordingSpeaker final : public Speaker {
public:
    struct Sound {
        int hertz;      // 0 for a beep
        double ticks;   // 0 for a beep
        friend bool operator==(const Sound&, const Sound&) = default;
    };
    void tone(int hertz, double ticks) override { sounds.push_back({hertz, ticks}); }
    void beep() override { sounds.push_back({0, 0}); }
    int beeps() const {
        int n = 0;
        for (const auto& s : sounds) n += s.hertz == 0;
        return n;
    }
    std::vector<Sound> sounds;
};

}  // namespace zp
