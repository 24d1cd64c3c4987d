// The Origin check of the WebSocket upgrade and of the forms.

#include "web/origin_check.h"

#include <gtest/gtest.h>

namespace zp::web {
namespace {

TEST(OriginCheckTest, OnlyThePagesOwnOriginIsAllowed) {
    struct Case {
        const char* origin;
        const char* host;
        bool tls;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{
             {"http://127.0.0.1:8080", "127.0.0.1:8080", false, true},
             {"HTTP://LOCALHOST:8080", "localhost:8080", false, true},
             {"http://localhost", "localhost:80", false, true},
             {"https://zp.example.com", "zp.example.com", true, true},
             {"https://zp.example.com:443", "zp.example.com", true, true},
             {"http://[::1]:8080", "[::1]:8080", false, true},
             {"http://evil.example", "127.0.0.1:8080", false, false},
             {"http://127.0.0.1:8081", "127.0.0.1:8080", false, false},
             {"https://127.0.0.1:8080", "127.0.0.1:8080", false, false},  // the scheme counts
             {"http://zp.example.com", "zp.example.com", true, false},
             {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false, false},
             {"http://127.0.0.1:8080@evil.example", "127.0.0.1:8080", false, false},
             {"http://127.0.0.1:8080/", "127.0.0.1:8080", false, false},
             {"null", "127.0.0.1:8080", false, false},
             {"", "127.0.0.1:8080", false, false},
             {"file://", "127.0.0.1:8080", false, false},
             {"http://127.0.0.1:8080", "", false, false},
         })
        EXPECT_EQ(originAllowed(c.origin, c.host, c.tls, {}), c.allowed) << c.origin << " for " << c.host;
}

TEST(OriginCheckTest, OriginsNamedForAProxyReplaceTheHostHeader) {
    const std::vector<std::string> named = {"https://zp.example.com", "https://backoffice.example.com:8443"};
    EXPECT_TRUE(originAllowed("https://zp.example.com", "127.0.0.1:8080", false, named));
    EXPECT_TRUE(originAllowed("https://backoffice.example.com:8443", "127.0.0.1:8080", false, named));
    EXPECT_FALSE(originAllowed("http://127.0.0.1:8080", "127.0.0.1:8080", false, named));
    EXPECT_FALSE(originAllowed("https://backoffice.example.com", "127.0.0.1:8080", false, named));
}

}  // namespace
}  // namespace zp::web
