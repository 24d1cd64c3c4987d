// The command line of zpweb and what it refuses to start with.

#include "web/gateway_options.h"

#include <gtest/gtest.h>

namespace zp::web {
namespace {

GatewayOptions parsed(const std::vector<std::string>& args) {
    ParsedCommandLine line = parseGatewayCommandLine(args);
    if (!line.options) throw std::runtime_error(line.message);
    return *line.options;
}

TEST(GatewayOptionsTest, DefaultsAndEveryOption) {
    const GatewayOptions defaults = parsed({});
    EXPECT_EQ(defaults.listenHost, "127.0.0.1");
    EXPECT_EQ(defaults.listenPort, 8080);
    EXPECT_EQ(defaults.maxSessions, 32u);
    EXPECT_EQ(defaults.linger.count(), 600);
    EXPECT_FALSE(defaults.tls());
    EXPECT_EQ(whyNotStartable(defaults), "");

    const GatewayOptions all = parsed({"-C", "/srv/zp", "--listen", "[::1]:9000", "--tls-cert", "c.pem", "--tls-key",
                                       "k.pem", "--max-sessions", "5", "--linger", "0", "--idle", "60",
                                       "--trusted-header", "X-Remote-User", "--origin", "https://zp.example.com",
                                       "--page", "/usr/share/zp/web"});
    EXPECT_EQ(all.installation, "/srv/zp");
    EXPECT_EQ(all.listenHost, "::1");
    EXPECT_EQ(all.listenPort, 9000);
    EXPECT_TRUE(all.tls());
    EXPECT_EQ(all.maxSessions, 5u);
    EXPECT_EQ(all.linger.count(), 0);
    EXPECT_EQ(all.idle.count(), 60);
    EXPECT_EQ(all.trustedHeader, "X-Remote-User");
    EXPECT_EQ(all.origins, std::vector<std::string>{"https://zp.example.com"});
    EXPECT_EQ(all.pageDirectory, "/usr/share/zp/web");
}

TEST(GatewayOptionsTest, WrongArgumentsAreUsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--listen", "8080"},
             {"--listen", "127.0.0.1"},
             {"--listen", "127.0.0.1:70000"},
             {"--listen", "example.com:80"},
             {"--listen", "::1:8080"},
             {"--max-sessions", "0"},
             {"--max-sessions", "ten"},
             {"--linger", "-1"},
             {"--idle", "0"},
             {"--trusted-header", "X User"},
             {"--origin", "zp.example.com"},
             {"--password", "secret"},
             {"--linger"},
         }) {
        ParsedCommandLine line = parseGatewayCommandLine(args);
        EXPECT_FALSE(line.options) << args[0];
        EXPECT_EQ(line.status, 2) << args[0];
    }
    EXPECT_EQ(parseGatewayCommandLine({"--help"}).status, 0);
    EXPECT_NE(parseGatewayCommandLine({"--version"}).message.find("zpweb"), std::string::npos);
}

TEST(GatewayOptionsTest, AnAddressOffLoopbackNeedsTlsOrInsecureHttp) {
    struct Case {
        std::vector<std::string> args;
        bool startable;
    };
    for (const Case& c : std::vector<Case>{
             {{"--listen", "127.0.0.1:80"}, true},
             {{"--listen", "127.1.2.3:80"}, true},
             {{"--listen", "[::1]:80"}, true},
             {{"--listen", "localhost:80"}, true},
             {{"--listen", "0.0.0.0:80"}, false},
             {{"--listen", "192.168.1.5:80"}, false},
             {{"--listen", "[::]:80"}, false},
             {{"--listen", "[::ffff:127.0.0.1]:80"}, true},
             {{"--listen", "0.0.0.0:80", "--insecure-http"}, true},
             {{"--listen", "0.0.0.0:443", "--tls-cert", "c", "--tls-key", "k"}, true},
             {{"--tls-cert", "c"}, false},
             {{"--tls-key", "k"}, false},
         })
        EXPECT_EQ(whyNotStartable(parsed(c.args)).empty(), c.startable) << c.args[1];
}

}  // namespace
}  // namespace zp::web
