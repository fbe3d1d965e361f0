#pragma once
// The settings a page's address may carry (`?set=KEY=VALUE`). Anyone can send a visitor a
// link to the genuine page, so only settings that cannot turn it against them are taken:
// where the news and the gallery come from, and only from the page's own server, and how
// the camera is chosen and its view taken. Where the enquiry goes, or the statistics, is
// never the address's to say.
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct PageSettings {
    std::vector<std::string> taken;    // KEY=VALUE, as --set takes them
    std::vector<std::string> refused;  // one line each: what was refused and why
};

// `pageOrigin` is the page's own, "https://host[:port]".
PageSettings pageSettings(const std::vector<std::string>& asked, std::string_view pageOrigin);

}  // namespace velmora
