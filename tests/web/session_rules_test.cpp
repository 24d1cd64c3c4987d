// Who gets which suite: the size of the server, reattaching, taking over,
// the linger.

#include "web/session_rules.h"

#include <gtest/gtest.h>

namespace zp::web {
namespace {

using namespace std::chrono_literals;
using Outcome = SessionRules::Outcome;
using Clock = SessionRules::Clock;

TEST(SessionRulesTest, AtTheMostSessionsANewUserIsToldTheServerIsFullAndNoSlotLeaks) {
    SessionRules rules(2, 600s);
    EXPECT_EQ(rules.admit("alice").outcome, Outcome::start);
    rules.started("alice", 1);
    rules.started("bob", 2);
    EXPECT_EQ(rules.admit("carol").outcome, Outcome::full);
    EXPECT_FALSE(rules.mayLogIn("carol"));
    // Users with a suite come back to it, full or not.
    EXPECT_TRUE(rules.mayLogIn("alice"));
    EXPECT_EQ(rules.admit("alice").outcome, Outcome::takeOver);
    // A suite that ends, however it ends, gives its place back: again and again.
    for (int round = 0; round < 100; ++round) {
        rules.ended("bob");
        ASSERT_EQ(rules.size(), 1u);
        ASSERT_EQ(rules.admit("carol").outcome, Outcome::start);
        rules.started("bob", 10 + round);
    }
    rules.ended("alice");
    rules.ended("bob");
    rules.ended("bob");  // told twice
    EXPECT_EQ(rules.size(), 0u);
}

TEST(SessionRulesTest, ASecondTabTakesOverAndOnlyTheTabShowingTheSuiteDetachesIt) {
    SessionRules rules(32, 600s);
    const auto now = Clock::now();
    rules.started("alice", 1);
    const SessionRules::Admission second = rules.admit("alice");
    EXPECT_EQ(second.outcome, Outcome::takeOver);
    EXPECT_EQ(second.previous, 1u);
    rules.attached("alice", 2);
    // The tab let go closes its connection afterwards: that detaches nothing.
    EXPECT_FALSE(rules.detached("alice", 1, now));
    EXPECT_EQ(rules.clientOf("alice"), 2u);
    ASSERT_TRUE(rules.detached("alice", 2, now));
    EXPECT_FALSE(rules.detached("alice", 2, now)) << "detached twice";
}

TEST(SessionRulesTest, ADetachedSuiteLingersAndIsReattachedWithinTheLingerTime) {
    SessionRules rules(32, 600s);
    const auto now = Clock::now();
    rules.started("alice", 1);
    const std::optional<Clock::time_point> end = rules.detached("alice", 1, now);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, now + 600s);
    EXPECT_EQ(rules.admit("alice").outcome, Outcome::reattach);
    EXPECT_FALSE(rules.lingerOver("alice", now + 599s));
    EXPECT_TRUE(rules.lingerOver("alice", now + 600s));
    // Reattached in time, an old linger ending is no reason to hang it up.
    rules.attached("alice", 3);
    EXPECT_FALSE(rules.lingerOver("alice", now + 900s));
    EXPECT_EQ(rules.size(), 1u);
    EXPECT_FALSE(rules.lingerOver("nobody", now + 900s));
}

}  // namespace
}  // namespace zp::web
