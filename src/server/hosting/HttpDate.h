#pragma once
// Dates as HTTP writes them: "Thu, 24 Dec 2026 00:48:56 GMT" (always UTC, no locale).
#include <ctime>
#include <optional>
#include <string>

namespace velmora {

std::string httpDate(std::time_t when);
// Only the form above, the one HTTP/1.1 senders must use; anything else: none.
std::optional<std::time_t> parseHttpDate(const std::string& text);

}  // namespace velmora
