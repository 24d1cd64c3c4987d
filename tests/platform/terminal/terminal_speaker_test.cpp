/*
 * Checks when a speaker rings the terminal bell and how long it pauses, without a real terminal or
 * clock. The fixture hands the speaker four callbacks that write to its own fields: the pause
 * callback moves the same clock that the time callback reads, so a tone's own length counts as
 * time passed. Tests then compare the bell count, the summed pauses and the order of events.
 */
#include "platform/terminal/terminal_speaker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zp {
namespace {

using namespace std::chrono_literals;
using Clock = TerminalSpeaker::Clock;

// A speaker on a pretend clock: pauses move the clock on, the bell is counted.
struct SpeakerFixture : ::testing::Test {
    TerminalSpeaker make(TerminalSpeaker::Sound sound) {
        // The callbacks go by position: show, bell, pause, time. The first two have the same
        // shape, so swapping them would still compile. They capture the fixture, which must
        // outlive the speaker.
        return TerminalSpeaker(sound, {
                                          [this] { events += "show "; },
                                          [this] { events += "bell "; ++bells; },
                                          [this](Clock::duration d) { now += d; paused += d; },
                                          [this] { return now; },
                                      });
    }
    // Moves the clock without adding to paused, so waiting between tones stays apart from the
    // speaker's own pauses.
    void idle(Clock::duration d) { now += d; }

    Clock::time_point now{};
    Clock::duration paused{};
    int bells = 0;
    std::string events;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST_F(SpeakerFixture, RisingSignalRingsOnceAndTakesItsTicks) {
    TerminalSpeaker speaker = make(TerminalSpeaker::Sound::bell);
    speaker.tone(500, 1);
    for (int i = 0; i < 3; ++i) {
        speaker.tone(700, 1);
        speaker.tone(900, 1);
    }
    EXPECT_EQ(bells, 1);
    // One tone and three pairs make 7 ticks at 18.2 a second, about 0.385 s, though the bell rang
    // once.
    EXPECT_NEAR(seconds(paused), 7 / 18.2, 1e-6);
    EXPECT_EQ(events.substr(0, 10), "show bell ");
}

TEST_F(SpeakerFixture, TonesApartAreRunsOfTheirOwn) {
    TerminalSpeaker speaker = make(TerminalSpeaker::Sound::bell);
    speaker.tone(500, 1);
    idle(50ms);
    speaker.tone(500, 1);
    EXPECT_EQ(bells, 1);
    // The 50 ms above stayed within the run; one millisecond past the gap starts a new one.
    idle(TerminalSpeaker::kRunGap + 1ms);
    speaker.tone(500, 1);
    EXPECT_EQ(bells, 2);
}

TEST_F(SpeakerFixture, RestsAreSilentPauses) {
    TerminalSpeaker speaker = make(TerminalSpeaker::Sound::bell);
    // Frequency 0 is a rest, and 18.2 ticks are one second.
    speaker.tone(0, 18.2);
    EXPECT_EQ(bells, 0);
    EXPECT_NEAR(seconds(paused), 1.0, 1e-6);
    speaker.tone(800, -3);  // no length: a bell and no pause
    EXPECT_EQ(bells, 1);
    EXPECT_NEAR(seconds(paused), 1.0, 1e-6);
}

TEST_F(SpeakerFixture, EveryBeepRingsAndIsPaced) {
    // The printer-not-ready screen beeps for as long as no key comes.
    TerminalSpeaker speaker = make(TerminalSpeaker::Sound::bell);
    for (int i = 0; i < 4; ++i) speaker.beep();
    EXPECT_EQ(bells, 4);
    EXPECT_EQ(paused, 4 * TerminalSpeaker::kBeepLength);
}

TEST_F(SpeakerFixture, SilentSpeakerNeitherRingsNorWaits) {
    // The data-entry error box: its seven tones, then the wait for Esc at once.
    TerminalSpeaker speaker = make(TerminalSpeaker::Sound::silent);
    speaker.tone(500, 1);
    for (int i = 0; i < 3; ++i) {
        speaker.tone(700, 1);
        speaker.tone(900, 1);
    }
    speaker.beep();
    speaker.tone(0, 18.2);
    EXPECT_EQ(bells, 0);
    EXPECT_EQ(paused, Clock::duration::zero());
    // Not even the show callback is called.
    EXPECT_EQ(events, "");
}

TEST(TerminalSpeakerTest, SettingChoosesTheSound) {
    using Sound = TerminalSpeaker::Sound;
    EXPECT_EQ(TerminalSpeaker::soundFromSetting(std::nullopt), Sound::bell);
    EXPECT_EQ(TerminalSpeaker::soundFromSetting(""), Sound::bell);
    EXPECT_EQ(TerminalSpeaker::soundFromSetting("bell"), Sound::bell);
    EXPECT_EQ(TerminalSpeaker::soundFromSetting("silent"), Sound::silent);
    // Only exact, lower-case names are accepted; unset and empty settings fall back to the bell.
    EXPECT_THROW(TerminalSpeaker::soundFromSetting("loud"), std::runtime_error);
    EXPECT_THROW(TerminalSpeaker::soundFromSetting("Silent"), std::runtime_error);
}

}  // namespace
}  // namespace zp
