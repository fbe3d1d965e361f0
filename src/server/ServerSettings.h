#pragma once
// The server's settings: config/server.toml (each key documented there), in the same
// form as the app's, with `--set KEY=VALUE` overrides.
#include <string>
#include <vector>

#include "platform/config/Settings.h"

namespace velmora {

void declareServerSettings(SettingsSchema& schema);

struct ListenAddress {
    std::string host;
    int port = 0;  // 0: any free port
};

// "127.0.0.1:8080", "[::1]:8080", ":8080" (all interfaces); an Error names what is wrong.
ListenAddress parseListenAddress(const std::string& text);

// Whether only this machine can reach `host` (127.0.0.0/8, ::1, localhost).
bool isLoopbackHost(const std::string& host);

// A whole-number setting from 1 to 1,000,000; an Error names the key otherwise.
int positiveSetting(const Settings& settings, std::string_view key);

// A comma-separated list setting, items trimmed, empty items dropped.
std::vector<std::string> listSetting(const Settings& settings, std::string_view key);

}  // namespace velmora
