// The slow-down of repeated failed logins.

#include "web/login_throttle.h"

#include <gtest/gtest.h>

namespace zp::web {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottleTest, AfterAFewFailuresEachAttemptWaitsTwiceAsLongUpToAMinute) {
    LoginThrottle throttle;
    auto now = Clock::now();
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
        EXPECT_FALSE(throttle.waitBefore("alice", "10.0.0.1", now)) << i;
        throttle.failed("alice", "10.0.0.1", now);
    }
    const std::vector<Clock::duration> waits = {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
    for (Clock::duration wait : waits) {
        ASSERT_TRUE(throttle.waitBefore("alice", "10.0.0.1", now));
        EXPECT_EQ(*throttle.waitBefore("alice", "10.0.0.1", now), wait);
        EXPECT_EQ(*throttle.waitBefore("alice", "10.0.0.1", now + wait - 1ms), 1ms);
        now += wait;
        EXPECT_FALSE(throttle.waitBefore("alice", "10.0.0.1", now));
        throttle.failed("alice", "10.0.0.1", now);
    }
}

TEST(LoginThrottleTest, ANameIsSlowedFromEveryAddressAndAnAddressForEveryName) {
    LoginThrottle throttle;
    const auto now = Clock::now();
    for (int i = 0; i < 4; ++i) throttle.failed("alice", "10.0.0." + std::to_string(i), now);
    EXPECT_TRUE(throttle.waitBefore("alice", "10.0.0.99", now)) << "the name is guessed from many addresses";
    EXPECT_FALSE(throttle.waitBefore("bob", "10.0.0.99", now));
    for (int i = 0; i < 4; ++i) throttle.failed("user" + std::to_string(i), "10.0.0.50", now);
    EXPECT_TRUE(throttle.waitBefore("carol", "10.0.0.50", now)) << "many names are tried from one address";
    EXPECT_FALSE(throttle.waitBefore("carol", "10.0.0.51", now));
}

TEST(LoginThrottleTest, ASuccessForgetsTheNameAndAQuarterOfAnHourForgetsAll) {
    LoginThrottle throttle;
    const auto now = Clock::now();
    for (int i = 0; i < 5; ++i) throttle.failed("alice", "10.0.0.1", now);
    throttle.succeeded("alice");
    EXPECT_FALSE(throttle.waitBefore("alice", "10.0.0.2", now));
    EXPECT_TRUE(throttle.waitBefore("alice", "10.0.0.1", now)) << "a good login of one's own hides an address's guesses";
    EXPECT_FALSE(throttle.waitBefore("alice", "10.0.0.1", now + LoginThrottle::kMemory));
    // Failures after the memory ran out count from one again.
    throttle.failed("bob", "10.0.0.1", now + LoginThrottle::kMemory);
    EXPECT_FALSE(throttle.waitBefore("bob", "10.0.0.1", now + LoginThrottle::kMemory));
}

TEST(LoginThrottleTest, WhatIsRememberedIsBounded) {
    LoginThrottle throttle(100);
    const auto now = Clock::now();
    for (int i = 0; i < 1000; ++i) throttle.failed("name" + std::to_string(i), "10.0.0.1", now + i * 1ms);
    EXPECT_LE(throttle.size(), 100u);
    // The address that keeps failing is the newest entry, never the one forgotten.
    EXPECT_TRUE(throttle.waitBefore("someone", "10.0.0.1", now + 1s));
}

}  // namespace
}  // namespace zp::web
