#include "server/hosting/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "server/hosting/HttpDate.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

struct FileInfo {
    fs::path path;
    std::uintmax_t size = 0;
    std::time_t modified = 0;
    long long modifiedNs = 0;
};

std::optional<FileInfo> regularFile(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileInfo{path, static_cast<std::uintmax_t>(st.st_size), st.st_mtim.tv_sec,
                    static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

bool isInside(const fs::path& path, const fs::path& root) {
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

enum class PathVerdict { Fine, Escapes, Hidden };

// The request's decoded path, segment by segment: "..", "." and hidden names are refused
// before the file system is asked anything.
PathVerdict checkSegments(const std::string& path) {
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return PathVerdict::Escapes;
    std::size_t at = 0;
    while (at <= path.size()) {
        const auto end = std::min(path.find('/', at), path.size());
        const std::string_view segment(path.data() + at, end - at);
        if (segment == ".." || segment == ".") return PathVerdict::Escapes;
        if (segment.starts_with('.')) return PathVerdict::Hidden;
        at = end + 1;
    }
    return PathVerdict::Fine;
}

bool acceptsGzip(const httplib::Request& request) {
    const std::string accepted = request.get_header_value("Accept-Encoding");
    const auto at = accepted.find("gzip");
    if (at == std::string::npos) return false;
    // "gzip;q=0" says no.
    const auto end = accepted.find(',', at);
    const std::string item = accepted.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return item.find("q=0") == std::string::npos || item.find("q=0.") != std::string::npos;
}

std::string etagFor(const FileInfo& file, bool gzipped) {
    char text[64];
    std::snprintf(text, sizeof text, "\"%jx-%llx%s\"", file.size, file.modifiedNs, gzipped ? "-gz" : "");
    return text;
}

bool etagListed(const std::string& header, const std::string& etag) {
    if (header == "*") return true;
    // Weak comparison: W/"x" matches "x".
    for (std::size_t at = header.find(etag.substr(1, etag.size() - 2)); at != std::string::npos;
         at = header.find(etag.substr(1, etag.size() - 2), at + 1)) {
        if (at > 0 && header[at - 1] == '"' && header.compare(at + etag.size() - 2, 1, "\"") == 0) return true;
    }
    return false;
}

bool notModified(const httplib::Request& request, const FileInfo& file, const std::string& etag) {
    if (request.has_header("If-None-Match")) return etagListed(request.get_header_value("If-None-Match"), etag);
    if (request.has_header("If-Modified-Since")) {
        const auto since = parseHttpDate(request.get_header_value("If-Modified-Since"));
        return since && file.modified <= *since;
    }
    return false;
}

// Always through a provider of known length: the HTTP layer then answers Range requests
// from it and never compresses it again.
void sendBody(httplib::Response& response, const FileInfo& file, const std::string& type) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        response.status = 500;
        return;
    }
    auto descriptor = std::shared_ptr<int>(new int(fd), [](int* d) {
        ::close(*d);
        delete d;
    });
    response.set_content_provider(
        file.size, type.c_str(),
        [descriptor](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            while (length > 0) {
                const ssize_t got = ::pread(*descriptor, buffer, std::min(length, sizeof buffer),
                                            static_cast<off_t>(offset));
                if (got <= 0) return false;
                if (!sink.write(buffer, static_cast<std::size_t>(got))) return false;
                offset += static_cast<std::size_t>(got);
                length -= static_cast<std::size_t>(got);
            }
            return true;
        });
}

// Ranges the HTTP layer may cut from a file of `size` bytes: each starts inside it (or is
// a non-empty suffix). The layer itself would answer the others with a broken length.
bool rangesSatisfiable(const httplib::Ranges& ranges, std::uintmax_t size) {
    return std::all_of(ranges.begin(), ranges.end(), [size](const httplib::Range& r) {
        if (r.first < 0) return r.second > 0 && size > 0;
        return static_cast<std::uintmax_t>(r.first) < size && (r.second < 0 || r.second >= r.first);
    });
}

}  // namespace

std::string contentTypeFor(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".xml", "application/xml"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".ogg", "audio/ogg"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".pdf", "application/pdf"},
        {".obj", "model/obj"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
    };
    std::string ending = file.extension().string();
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = types.find(ending);
    return it == types.end() ? "application/octet-stream" : it->second;
}

StaticFiles::StaticFiles(HostingOptions options)
    : root_(fs::canonical(options.root)), maxAgeSeconds_(options.maxAgeSeconds) {
    if (!fs::is_directory(root_)) throw std::runtime_error("the content folder " + root_.string() + " is no folder");
}

void StaticFiles::serve(const httplib::Request& request, httplib::Response& response) const {
    switch (checkSegments(request.path)) {
        case PathVerdict::Escapes:
            response.status = 400;
            return;
        case PathVerdict::Hidden:
            response.status = 404;
            return;
        case PathVerdict::Fine:
            break;
    }
    fs::path wanted = root_ / fs::path(request.path).relative_path();
    std::error_code error;
    if (fs::is_directory(wanted, error)) {
        if (!request.path.ends_with('/')) {
            response.set_redirect(request.path + "/", 301);
            return;
        }
        wanted /= "index.html";
    }
    const fs::path real = fs::canonical(wanted, error);
    if (error) {
        // NAME.gz alone still serves a client that takes gzip.
        if (!acceptsGzip(request) || !fs::exists(wanted.string() + ".gz")) {
            response.status = 404;
            return;
        }
    } else if (!isInside(real, root_)) {
        response.status = 403;
        return;
    }

    const std::string type = contentTypeFor(wanted);
    std::optional<FileInfo> file = error ? std::nullopt : regularFile(real);
    const auto gzipped = [&]() -> std::optional<FileInfo> {
        if (!acceptsGzip(request)) return std::nullopt;
        const fs::path packed = fs::canonical(wanted.string() + ".gz", error);
        if (error || !isInside(packed, root_)) return std::nullopt;
        return regularFile(packed);
    }();
    if (!file && !gzipped) {
        response.status = error ? 404 : 403;
        return;
    }
    const FileInfo& chosen = gzipped ? *gzipped : *file;
    const std::string etag = etagFor(chosen, gzipped.has_value());

    response.set_header("ETag", etag);
    response.set_header("Last-Modified", httpDate(chosen.modified));
    response.set_header("Cache-Control", type.starts_with("text/html") ? std::string("no-cache")
                                                                       : "public, max-age=" +
                                                                             std::to_string(maxAgeSeconds_));
    response.set_header("Vary", "Accept-Encoding");
    response.set_header("X-Content-Type-Options", "nosniff");
    if (notModified(request, chosen, etag)) {
        response.status = 304;
        return;
    }
    if (gzipped) response.set_header("Content-Encoding", "gzip");
    response.set_header("Accept-Ranges", "bytes");
    if (!rangesSatisfiable(request.ranges, chosen.size)) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(chosen.size));
        return;
    }
    sendBody(response, chosen, type);
}

}  // namespace velmora
