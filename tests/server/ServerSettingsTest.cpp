#include <gtest/gtest.h>

#include "server/ServerSettings.h"

using namespace velmora;

// What decides the start-up warning about a server others reach without TLS.
TEST(ServerSettings, OnlyLoopbackAddressesCountAsThisMachinesAlone) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},   {"127.8.0.1", true},        {"::1", true},
        {"localhost", true},   {"::ffff:127.0.0.1", true}, {"0.0.0.0", false},
        {"::", false},         {"192.0.2.10", false},      {"", false},
        {"1270.0.0.1", false},
    };
    for (const auto& [host, loopback] : cases) EXPECT_EQ(isLoopbackHost(host), loopback) << host;
}
