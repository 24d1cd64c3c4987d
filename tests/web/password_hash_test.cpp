// Password hashes and login tokens.

#include "web/password_hash.h"

#include <gtest/gtest.h>

#include <set>

namespace zp::web {
namespace {

TEST(PasswordHashTest, AHashMatchesItsPasswordOnly) {
    const std::string hash = hashPassword("correct horse");
    EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << hash;
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_TRUE(passwordMatches(hash, "correct horse"));
    for (const char* other : {"correct hors", "correct horse ", "Correct horse", ""}) EXPECT_FALSE(passwordMatches(hash, other)) << other;
    // A fresh salt each time: the same password never gives the same hash.
    EXPECT_NE(hashPassword("correct horse"), hash);
}

TEST(PasswordHashTest, WhatIsNoArgon2idHashMatchesNothing) {
    const std::string hash = hashPassword("correct horse");
    for (const std::string& bad : {std::string(), std::string("correct horse"), hash.substr(0, hash.size() - 4),
                                   std::string("$argon2i$") + hash.substr(10), hash + std::string(200, 'x')})
        EXPECT_FALSE(passwordMatches(bad, "correct horse")) << bad;
}

TEST(PasswordHashTest, NewPasswordsAreRefusedWhenTooShortTooLongOrSplitOverLines) {
    struct Case {
        std::string password;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{{"", true},
                                           {"1234567", true},
                                           {"12345678", false},
                                           {std::string(1024, 'p'), false},
                                           {std::string(1025, 'p'), true},
                                           {"password\nsecond", true},
                                           {"password\r", true},
                                           {std::string("pass\0word", 9), true},
                                           {"pässwörd ünd spaces", false}})
        EXPECT_EQ(!whyPasswordRefused(c.password).empty(), c.refused) << c.password;
}

TEST(PasswordHashTest, TokensAre256RandomBitsAndTheirDigestsDoNotShowThem) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = randomToken();
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(seen.insert(token).second);
        const std::string digest = tokenDigest(token);
        EXPECT_EQ(digest, tokenDigest(token));
        EXPECT_NE(digest, token);
        EXPECT_EQ(digest.find(token.substr(0, 8)), std::string::npos);
    }
    EXPECT_TRUE(equalInConstantTime("abc", "abc"));
    EXPECT_FALSE(equalInConstantTime("abc", "abd"));
    EXPECT_FALSE(equalInConstantTime("abc", "abcd"));
}

}  // namespace
}  // namespace zp::web
