#pragma once
// Dates as Internet headers write them, always in UTC and in English whatever the locale:
// "Thu, 24 Dec 2026 00:48:56 GMT" in HTTP, "Thu, 24 Dec 2026 00:48:56 +0000" in mail
// (where "GMT" is an obsolete spelling).
#include <ctime>
#include <optional>
#include <string>

namespace velmora {

enum class ZoneSpelling { Gmt, Offset };

std::string headerDate(std::time_t when, ZoneSpelling zone);
// Only the HTTP form above, the one HTTP/1.1 senders must use; anything else: none.
std::optional<std::time_t> parseHttpDate(const std::string& text);

}  // namespace velmora
