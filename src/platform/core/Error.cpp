/*
 * Escapes control characters, parses 32-bit decimal integers and splits text into lines. The
 * functions share no state and return copies, so a result outlives the text it came from.
 * tryParseInt32 answers bad input with an empty optional; parseInt32 builds on it and throws an
 * Error quoting the input.
 */
#include "platform/core/Error.h"

#include <charconv>

namespace velmora {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned byte) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            // In UTF-8 these controls are 0xc2 and a second byte equal to the code, so c2 85
            // becomes the single escape \x85. Any other pair starting with c2 is ordinary text and
            // is copied.
            escape(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            escape(static_cast<unsigned char>(text[++i]));  // U+0080-U+009F, as the code it stands for
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::int32_t> tryParseInt32(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Tested after each digit, so a long text cannot overflow the 64 bits. 2147483648 must
        // pass here for "-2147483648" to be accepted; without the minus the test below refuses it.
        if (magnitude > 2147483648LL) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t parseInt32(std::string_view text, std::string_view what) {
    if (auto value = tryParseInt32(text)) return *value;
    // The parser trimmed only its own view, so the message quotes the input with its blanks, cut
    // to 40 bytes.
    std::string shown(text.substr(0, 40));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    throw Error(std::string(what) + " \"" + shown + (text.size() > 40 ? "...\"" : "\"") +
                " is not a whole number that fits in 32 bits");
}

std::vector<std::string> splitLines(std::string_view text) {
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is no text.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // What follows the last line feed is a line even when empty: "a\nb\n" gives "a", "b"
            // and "". A carriage return stays in its line.
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace velmora
