#pragma once
// The server's own view of one HTTP exchange: what its handlers read from a request and
// write into the answer, whatever library carries it over the wire.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string query;  // as sent, after the "?"
    std::string remoteAddress;
    HttpHeaders headers;
    std::string body;

    // Header names match whatever their case; a missing header reads as "".
    [[nodiscard]] bool hasHeader(std::string_view name) const;
    [[nodiscard]] std::string header(std::string_view name) const;
    // A field of a submitted form (an urlencoded body), else of the query; "" when absent.
    [[nodiscard]] std::string formValue(std::string_view name) const;
};

// An open file descriptor, closed with its owner.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor to a new owner, who closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    std::string body;
    // Instead of `body`: `fileLength` bytes of `file` from `fileOffset` on (the descriptor
    // goes to the HTTP layer when the answer is sent).
    bool fromFile = false;
    FileDescriptor file;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;

    // Replaces a header of the same name.
    void setHeader(std::string_view name, std::string value);
    [[nodiscard]] std::string header(std::string_view name) const;
    void setContent(std::string content, std::string_view type);
    void sendFile(FileDescriptor open, std::uint64_t offset, std::uint64_t length, std::string_view type);
    void redirect(std::string_view location, int redirectStatus);
    [[nodiscard]] std::uint64_t bodyBytes() const { return fromFile ? fileLength : body.size(); }
};

// Whether a page may send this request here: it came from no page (the app sends no
// Origin), from this server's own pages (by its Host), or from one of `otherOrigins`.
bool fromAllowedOrigin(const HttpRequest& request, const std::vector<std::string>& otherOrigins);

// "%2e%2E" -> ".."; with `plusIsSpace` (forms) "+" -> " ". A broken escape stays as it is.
std::string percentDecode(std::string_view text, bool plusIsSpace = false);
// A decoded path as it goes into a URL: "a b/%" -> "a%20b/%25"; "/" and the characters a
// path may hold as they are stay.
std::string percentEncodePath(std::string_view path);

}  // namespace velmora
