#pragma once
// Serves the files of one content folder over HTTP: the web build, the news articles and
// pictures, the gallery. Each answer carries its type, an ETag and Last-Modified (so a
// repeat visit gets 304), cache headers, and a precompressed NAME.gz instead of NAME when
// the client takes gzip. A single byte range is answered with 206 (videos seek with them).
// Nothing outside the folder is reachable: no "..", no hidden files, no symlink that
// leads out (the kernel's openat2 resolves beneath the folder: Linux 5.6 or later).
#include <filesystem>
#include <string>

#include "server/http/HttpMessage.h"

namespace velmora {

struct HostingOptions {
    std::filesystem::path root;
    int maxAgeSeconds = 300;  // how long clients may reuse a file unasked (HTML: always ask)
};

class StaticFiles {
public:
    explicit StaticFiles(HostingOptions options);
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    // A GET or HEAD for request.path: the file (or the asked range of it), a redirect for a
    // folder without its "/", 304, 400 for a path that tries to leave the folder, 403 for a
    // link out of it, 404, 416 for a range beyond the file.
    void serve(const HttpRequest& request, HttpResponse& response) const;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;  // canonical
    int rootFd_ = -1;             // every file is opened beneath it
    int maxAgeSeconds_;
};

// "text/html; charset=utf-8", "application/wasm", ...; unknown endings are
// "application/octet-stream".
std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace velmora
