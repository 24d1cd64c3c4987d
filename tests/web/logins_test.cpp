// Session cookies and the logins behind them.

#include "web/logins.h"

#include <gtest/gtest.h>

namespace zp::web {
namespace {

using namespace std::chrono_literals;

const std::string kToken(64, 'a');

TEST(LoginCookieTest, TheCookieIsHttpOnlyStrictAndSecureUnderTls) {
    EXPECT_EQ(sessionCookieHeader(kToken, false), "zpweb=" + kToken + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(sessionCookieHeader(kToken, true),
              "__Host-zpweb=" + kToken + "; Path=/; HttpOnly; SameSite=Strict; Secure");
    EXPECT_EQ(expiredCookieHeader(false), "zpweb=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    EXPECT_EQ(expiredCookieHeader(true), "__Host-zpweb=; Path=/; HttpOnly; SameSite=Strict; Secure; Max-Age=0");
}

TEST(LoginCookieTest, TheTokenIsTakenOnlyFromTheCookieOfItsNameAndForm) {
    const std::string other(64, 'b');
    struct Case {
        std::string header;
        bool secure;
        std::optional<std::string> token;
    };
    for (const Case& c : std::vector<Case>{
             {"zpweb=" + kToken, false, kToken},
             {"theme=dark; zpweb=" + kToken + "; lang=en", false, kToken},
             {"  zpweb = " + kToken + "  ", false, kToken},
             {"xzpweb=" + other + "; zpweb=" + kToken, false, kToken},
             {"__Host-zpweb=" + kToken, true, kToken},
             {"zpweb=" + kToken, true, std::nullopt},  // under TLS only the bound cookie counts
             {"__Host-zpweb=" + kToken, false, std::nullopt},
             {"zpweb=" + kToken.substr(1), false, std::nullopt},
             {"zpweb=" + std::string(64, 'A'), false, std::nullopt},
             {"zpweb=" + kToken + "0", false, std::nullopt},
             {"zpweb", false, std::nullopt},
             {"", false, std::nullopt},
         })
        EXPECT_EQ(sessionTokenOf(c.header, c.secure), c.token) << c.header;
}

TEST(LoginTableTest, ALoginNamesItsUserUntilItIsIdleTooLongOrEnded) {
    LoginTable logins(30min);
    const auto start = Clock::now();
    const std::string token = logins.begin("alice", "c1", start);
    ASSERT_EQ(token.size(), 64u);
    ASSERT_TRUE(logins.use(token, start + 29min));
    EXPECT_EQ(logins.use(token, start + 29min)->user, "alice");
    EXPECT_EQ(logins.use(token, start + 29min)->credential, "c1");
    // Each use counts: idle is measured from the last one.
    EXPECT_TRUE(logins.use(token, start + 58min));
    EXPECT_FALSE(logins.use(token, start + 88min));
    EXPECT_FALSE(logins.use(token, start + 58min)) << "an ended login came back";
    EXPECT_EQ(logins.size(), 0u);

    const std::string second = logins.begin("alice", "c1", start);
    const std::string third = logins.begin("alice", "c1", start);
    const std::string bobs = logins.begin("bob", "c2", start);
    logins.end(second);
    EXPECT_FALSE(logins.use(second, start));
    EXPECT_TRUE(logins.use(third, start));
    logins.endAllOf("alice");
    EXPECT_FALSE(logins.use(third, start));
    EXPECT_TRUE(logins.use(bobs, start));
    EXPECT_FALSE(logins.use(std::string(64, '0'), start));
}

TEST(LoginTableTest, ThePlacesAreBoundedAndTheLoginUnusedLongestGoes) {
    LoginTable logins(30min, 3);
    const auto start = Clock::now();
    const std::string a = logins.begin("a", "", start);
    const std::string b = logins.begin("b", "", start + 1s);
    const std::string c = logins.begin("c", "", start + 2s);
    logins.use(a, start + 3s);
    const std::string d = logins.begin("d", "", start + 4s);
    EXPECT_EQ(logins.size(), 3u);
    EXPECT_TRUE(logins.use(a, start + 5s));
    EXPECT_FALSE(logins.use(b, start + 5s));
    EXPECT_TRUE(logins.use(c, start + 5s));
    EXPECT_TRUE(logins.use(d, start + 5s));
    // Logins that ended make room before any other goes.
    const std::string e = logins.begin("e", "", start + 40min);
    EXPECT_EQ(logins.size(), 1u);
    EXPECT_TRUE(logins.use(e, start + 40min));
}

}  // namespace
}  // namespace zp::web
