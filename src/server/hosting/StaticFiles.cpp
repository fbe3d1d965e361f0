#include "server/hosting/StaticFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "server/hosting/HttpDate.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// An open file of the folder; the descriptor is shared with the body that streams it.
struct OpenFile {
    std::shared_ptr<int> fd;
    std::uintmax_t size = 0;
    std::time_t modified = 0;
    long long modifiedNs = 0;
    bool directory = false;
};

enum class Opened { Fine, Missing, OutOfFolder };

// Opens `relative` beneath the folder: the kernel resolves the path and refuses any step
// (a "..", an absolute link, a link pointing out) that would leave it.
Opened openBeneath(int root, const std::string& relative, OpenFile& file) {
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
    if (fd < 0) return errno == EXDEV || errno == ELOOP ? Opened::OutOfFolder : Opened::Missing;
    file.fd = std::shared_ptr<int>(new int(fd), [](int* d) {
        ::close(*d);
        delete d;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return Opened::Missing;
    file.size = static_cast<std::uintmax_t>(st.st_size);
    file.modified = st.st_mtim.tv_sec;
    file.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    file.directory = S_ISDIR(st.st_mode);
    return Opened::Fine;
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

std::string etagFor(const OpenFile& file, bool gzipped) {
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

bool notModified(const httplib::Request& request, const OpenFile& file, const std::string& etag) {
    if (request.has_header("If-None-Match")) return etagListed(request.get_header_value("If-None-Match"), etag);
    if (request.has_header("If-Modified-Since")) {
        const auto since = parseHttpDate(request.get_header_value("If-Modified-Since"));
        return since && file.modified <= *since;
    }
    return false;
}

// Always through a provider of known length: the HTTP layer then answers Range requests
// from it and never compresses it again.
void sendBody(httplib::Response& response, const OpenFile& file, const std::string& type) {
    response.set_content_provider(
        file.size, type.c_str(), [fd = file.fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            while (length > 0) {
                const ssize_t got = ::pread(*fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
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
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) throw std::runtime_error("the content folder " + root_.string() + " cannot be opened");
}

StaticFiles::~StaticFiles() { ::close(rootFd_); }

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
    std::string relative = request.path.substr(request.path.find_first_not_of('/') == std::string::npos
                                                   ? request.path.size()
                                                   : request.path.find_first_not_of('/'));
    OpenFile plain;
    Opened opened = openBeneath(rootFd_, relative.empty() ? "." : relative, plain);
    if (opened == Opened::Fine && plain.directory) {
        if (!request.path.ends_with('/')) {
            response.set_redirect(request.path + "/", 301);
            return;
        }
        relative += "index.html";
        opened = openBeneath(rootFd_, relative, plain);
    }
    if (opened == Opened::OutOfFolder) {
        response.status = 403;
        return;
    }
    // NAME.gz, for a client that takes gzip, even where NAME itself is missing.
    OpenFile packed;
    const bool gzipped = acceptsGzip(request) && openBeneath(rootFd_, relative + ".gz", packed) == Opened::Fine &&
                         !packed.directory;
    if (!gzipped && (opened != Opened::Fine || plain.directory)) {
        response.status = 404;
        return;
    }
    const OpenFile& chosen = gzipped ? packed : plain;
    const std::string type = contentTypeFor(relative);
    const std::string etag = etagFor(chosen, gzipped);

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
