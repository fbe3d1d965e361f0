/*
 * Looks up and sets headers, reads form fields, converts percent escapes and checks where a
 * request came from. Requests and responses share one case-blind header search, and form fields
 * are split first and decoded afterwards. A response carries either a string or a range of an open
 * file, whose descriptor has one owner at a time.
 */
#include "server/http/HttpMessage.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // The four-iterator form makes names of different lengths unequal. The casts matter because
    // tolower is undefined for negative chars.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The first match wins. The pointer leads into the vector, so it holds only until the headers
// change.
const std::string* findHeader(const HttpHeaders& headers, std::string_view name) {
    const auto it =
        std::find_if(headers.begin(), headers.end(), [name](const auto& h) { return sameName(h.first, name); });
    return it == headers.end() ? nullptr : &it->second;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `name` in "a=1&b=2", decoded; "" when absent.
std::string fieldOf(std::string_view fields, std::string_view name) {
    while (!fields.empty()) {
        // Without a "&" the minimum turns npos into the rest of the text. For "b" in "a=1&b=2",
        // end is 3, four characters go, and "b=2" is left.
        const auto end = std::min(fields.find('&'), fields.size());
        const std::string_view item = fields.substr(0, end);
        const auto equals = item.find('=');
        // Decoding after the split keeps an escaped "%26" inside its value. A name without "=" is
        // compared whole and gives "", just as an absent one does.
        if (percentDecode(item.substr(0, equals), true) == name) {
            return equals == std::string_view::npos ? std::string() : percentDecode(item.substr(equals + 1), true);
        }
        fields.remove_prefix(std::min(end + 1, fields.size()));
    }
    return {};
}

}  // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text, so a trailing "%4" is copied as it is. "%41" gives
        // 4 * 16 + 1 = 65, "A". Output is not decoded again: "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string percentEncodePath(std::string_view path) {
    constexpr std::string_view kept = "-._~!$&'()*+,;=:@/";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (std::isalnum(static_cast<unsigned char>(c)) || kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            constexpr const char* digits = "0123456789ABCDEF";
            out += '%';
            // The cast keeps bytes from 0x80 up from giving a negative index: 0xC3 becomes "%C3".
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 15];
        }
    }
    return out;
}

bool fromAllowedOrigin(const HttpRequest& request, const std::vector<std::string>& otherOrigins) {
    if (!request.hasHeader("Origin")) return true;
    const std::string origin = request.header("Origin");
    const std::string host = request.header("Host");
    if (!host.empty() && (origin == "http://" + host || origin == "https://" + host)) return true;
    return std::find(otherOrigins.begin(), otherOrigins.end(), origin) != otherOrigins.end();
}

bool HttpRequest::hasHeader(std::string_view name) const { return findHeader(headers, name) != nullptr; }

std::string HttpRequest::header(std::string_view name) const {
    const std::string* value = findHeader(headers, name);
    return value == nullptr ? std::string() : *value;
}

std::string HttpRequest::formValue(std::string_view name) const {
    // Matching the start lets a "; charset=utf-8" follow. With such a body the query is not
    // consulted, even if the field is missing from the body.
    if (header("Content-Type").starts_with("application/x-www-form-urlencoded")) return fieldOf(body, name);
    return fieldOf(query, name);
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Moving onto itself must not close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void HttpResponse::setHeader(std::string_view name, std::string value) {
    const auto it =
        std::find_if(headers.begin(), headers.end(), [name](const auto& h) { return sameName(h.first, name); });
    if (it != headers.end()) {
        it->second = std::move(value);
    } else {
        headers.emplace_back(name, std::move(value));
    }
}

std::string HttpResponse::header(std::string_view name) const {
    const std::string* value = findHeader(headers, name);
    return value == nullptr ? std::string() : *value;
}

void HttpResponse::setContent(std::string content, std::string_view type) {
    body = std::move(content);
    setHeader("Content-Type", std::string(type));
}

void HttpResponse::sendFile(FileDescriptor open, std::uint64_t offset, std::uint64_t length, std::string_view type) {
    fromFile = true;
    // Takes over the descriptor, and a file set earlier is closed by the assignment.
    file = std::move(open);
    fileOffset = offset;
    fileLength = length;
    setHeader("Content-Type", std::string(type));
}

void HttpResponse::redirect(std::string_view location, int redirectStatus) {
    status = redirectStatus;
    // The location goes out as given; nothing is encoded here.
    setHeader("Location", std::string(location));
}

}  // namespace velmora
