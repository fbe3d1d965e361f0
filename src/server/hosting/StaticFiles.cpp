/*
 * Answers a request path with a file from one folder, held open as a descriptor for the object's
 * lifetime. serve() first refuses bad paths by their text, then lets the kernel open the file
 * beneath that descriptor, and picks the plain file or its .gz neighbour. Size, time, ETag and
 * range all come from the file chosen, and that same open descriptor is handed to the response.
 * The validators are checked before the range, so a 304 wins over a 206 or 416.
 */
#include "server/hosting/StaticFiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string_view>

#include "platform/core/HeaderDate.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// An open file of the folder.
struct OpenFile {
    FileDescriptor fd;
    std::uintmax_t size = 0;
    std::time_t modified = 0;
    // Whole nanoseconds since the epoch, for the ETag: two writes within one second still differ
    // here, though not in `modified`.
    long long modifiedNs = 0;
    bool directory = false;
};

// serve() answers OutOfFolder with 403 and Missing with 404; a link to a hidden file counts as
// Missing, so the answer does not give it away.
enum class Opened { Fine, Missing, OutOfFolder };

// Expects a path relative to the folder, without a leading slash. "news/.draft/a" is cut to
// ".draft/a" after the first step and is found hidden there.
bool hasHiddenSegment(std::string_view path) {
    while (!path.empty()) {
        if (path.front() == '.') return true;
        const auto slash = path.find('/');
        if (slash == std::string_view::npos) return false;
        path.remove_prefix(slash + 1);
    }
    return false;
}

int openat2(int root, const std::string& relative, std::uint64_t resolve) {
    // The zeroed structure matters: openat2 rejects a call with a mode set when no file is being
    // created.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = resolve;
    return static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
}

// Whether an open file is a hidden one of the folder (or, which cannot be, outside it).
bool isHiddenPlace(int fd, const fs::path& root) {
    // readlink adds no terminating zero, so the view takes its length from the result. If the call
    // fails the view is empty, the prefix test below fails, and the file counts as hidden.
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    const std::string_view place(target, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::string& folder = root.native();
    if (place == folder) return false;
    // The slash test keeps a neighbour apart: with the folder /srv/www, /srv/www2/a also starts
    // with the same text.
    if (!place.starts_with(folder) || place.size() <= folder.size() || place[folder.size()] != '/') return true;
    return hasHiddenSegment(place.substr(folder.size() + 1));
}

// Opens `relative` beneath the folder `root` (its canonical path `rootPath`): the kernel
// resolves the path and refuses any step (a "..", an absolute link, a link pointing out)
// that would leave it. A path through a link is checked again where it led, so that no
// link reaches a hidden file either.
Opened openBeneath(int root, const fs::path& rootPath, const std::string& relative, OpenFile& file) {
    int fd = openat2(root, relative, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
    // With links forbidden, ELOOP means that one was met. Only then is the looser second call
    // made, so a path without links skips the check of where it led.
    const bool throughLink = fd < 0 && errno == ELOOP;
    if (throughLink) fd = openat2(root, relative, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    // errno belongs to whichever call came last; nothing that could change it may be put between
    // that call and this line.
    if (fd < 0) return errno == EXDEV || errno == ELOOP ? Opened::OutOfFolder : Opened::Missing;
    // Handed over before the checks, since none of the returns below closes fd itself.
    file.fd = FileDescriptor(fd);
    if (throughLink && isHiddenPlace(fd, rootPath)) return Opened::Missing;
    struct stat st {};
    // Asks the open descriptor, not the path, so size and time describe the very file that is sent
    // even if its name is given to another one meanwhile. Devices, sockets and pipes count as
    // missing.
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
    // The path reaches the kernel as a C string, which would end at a zero byte, so the name
    // opened would differ from the name checked.
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return PathVerdict::Escapes;
    std::size_t at = 0;
    while (at <= path.size()) {
        const auto end = std::min(path.find('/', at), path.size());
        const std::string_view segment(path.data() + at, end - at);
        // Must come before the hidden test, which "." and ".." would also meet: they give 400,
        // while "/.git/config" gives 404. Empty segments, as in "//news" or "/news/", pass.
        if (segment == ".." || segment == ".") return PathVerdict::Escapes;
        if (segment.starts_with('.')) return PathVerdict::Hidden;
        at = end + 1;
    }
    return PathVerdict::Fine;
}

bool acceptsGzip(const HttpRequest& request) {
    const std::string accepted = request.header("Accept-Encoding");
    const auto at = accepted.find("gzip");
    if (at == std::string::npos) return false;
    // "gzip;q=0" says no.
    const auto end = accepted.find(',', at);
    // Only gzip's own item is judged: "br;q=0, gzip;q=0.5" is cut to "gzip;q=0.5", which holds
    // "q=0." and is accepted. A bare "*" does not count as gzip.
    const std::string item = accepted.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return item.find("q=0") == std::string::npos || item.find("q=0.") != std::string::npos;
}

std::string etagFor(const OpenFile& file, bool gzipped) {
    char text[64];
    // A size of 1024 and a time of 255 ns give "400-ff", and "400-ff-gz" for the packed form, so a
    // copy of one form never validates the other. The longest result is 38 characters and fits the
    // buffer.
    std::snprintf(text, sizeof text, "\"%jx-%llx%s\"", file.size, file.modifiedNs, gzipped ? "-gz" : "");
    return text;
}

bool etagListed(const std::string& header, const std::string& etag) {
    if (header == "*") return true;
    // Weak comparison: W/"x" matches "x".
    for (std::size_t at = header.find(etag.substr(1, etag.size() - 2)); at != std::string::npos;
         at = header.find(etag.substr(1, etag.size() - 2), at + 1)) {
        // The quotes on both sides make it a whole tag: 400-ff is also found inside "400-ff-gz",
        // but a dash follows it there. In W/"400-ff" the match starts at 3, with quotes at 2 and
        // 9.
        if (at > 0 && header[at - 1] == '"' && header.compare(at + etag.size() - 2, 1, "\"") == 0) return true;
    }
    return false;
}

bool notModified(const HttpRequest& request, const OpenFile& file, const std::string& etag) {
    // If-None-Match decides alone when present: a tag that does not match sends the file, whatever
    // If-Modified-Since says.
    if (request.hasHeader("If-None-Match")) return etagListed(request.header("If-None-Match"), etag);
    if (request.hasHeader("If-Modified-Since")) {
        const auto since = parseHttpDate(request.header("If-Modified-Since"));
        // An unreadable date gives no value, and the file is sent. Whole seconds are compared,
        // because HTTP dates carry nothing finer.
        return since && file.modified <= *since;
    }
    return false;
}

// A Range holds only while the client's copy is this version: If-Range names it by its
// ETag (compared strongly) or by its exact date; otherwise the whole file goes out.
bool rangeStillApplies(const HttpRequest& request, const OpenFile& file, const std::string& etag) {
    if (!request.hasHeader("If-Range")) return true;
    const std::string validator = request.header("If-Range");
    if (validator.starts_with('"')) return validator == etag;
    if (validator.starts_with("W/")) return false;
    const auto date = parseHttpDate(validator);
    return date && *date == file.modified;
}

struct ByteRange {
    std::uintmax_t first = 0;
    std::uintmax_t last = 0;  // inclusive
};

// What a Range header asks of a file of `size` bytes: nothing (the whole file: no header,
// one that is not a single byte range, which may be ignored), a range, or Unsatisfiable.
enum class RangeAsk { Whole, Part, Unsatisfiable };

// For 1000 bytes, "bytes=0-99" gives 0 to 99, "bytes=990-2000" gives 990 to 999, "bytes=-200"
// gives 800 to 999, and "bytes=1000-" is unsatisfiable. `range` is set only when the result is
// Part.
RangeAsk askedRange(const std::string& header, std::uintmax_t size, ByteRange& range) {
    constexpr std::string_view prefix = "bytes=";
    if (!header.starts_with(prefix) || header.find(',') != std::string::npos) return RangeAsk::Whole;
    const std::string bounds = header.substr(prefix.size());
    const auto dash = bounds.find('-');
    if (dash == std::string::npos) return RangeAsk::Whole;
    const auto number = [](const std::string& text, std::uintmax_t& value) {
        // Nineteen digits stay below the 64-bit limit, so stoull cannot throw; longer numbers are
        // treated as malformed.
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoull(text);
        return true;
    };
    std::uintmax_t a = 0;
    std::uintmax_t b = 0;
    const bool hasFirst = number(bounds.substr(0, dash), a);
    const bool hasLast = number(bounds.substr(dash + 1), b);
    if (!hasFirst) {  // the last b bytes
        // A dash further on means the first number was there but malformed, as in "x-5", which is
        // not a request for the last 5 bytes.
        if (!hasLast || dash != 0) return RangeAsk::Whole;
        if (b == 0 || size == 0) return RangeAsk::Unsatisfiable;
        // The min stops the unsigned subtraction from wrapping: the last 5000 of 1000 bytes start
        // at 0. The empty file was turned away above because size - 1 would wrap too.
        range = {size - std::min(b, size), size - 1};
        return RangeAsk::Part;
    }
    // Tells "5-", which runs to the end of the file, from "5-x", which is malformed.
    if (bounds.size() > dash + 1 && !hasLast) return RangeAsk::Whole;
    if (hasLast && b < a) return RangeAsk::Whole;
    // Also catches every start in an empty file, so size - 1 below cannot wrap.
    if (a >= size) return RangeAsk::Unsatisfiable;
    range = {a, hasLast ? std::min(b, size - 1) : size - 1};
    return RangeAsk::Part;
}

}  // namespace

// Only the last ending counts, in any case: "A.JPG" is image/jpeg. serve() passes the name without
// .gz, so a packed page keeps the type of the page.
std::string contentTypeFor(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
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
    // tolower is undefined for negative values, which a plain char can hold for bytes beyond
    // ASCII.
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = types.find(ending);
    return it == types.end() ? "application/octet-stream" : it->second;
}

// canonical() throws when the folder does not exist. The resolved path is needed because
// isHiddenPlace() compares it with the kernel's, which has no links left in it.
StaticFiles::StaticFiles(HostingOptions options)
    : root_(fs::canonical(options.root)), maxAgeSeconds_(options.maxAgeSeconds) {
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) throw std::runtime_error("the content folder " + root_.string() + " cannot be opened");
}

// The descriptor is owned here and closed once, which is why the class cannot be copied.
StaticFiles::~StaticFiles() { ::close(rootFd_); }

void StaticFiles::serve(const HttpRequest& request, HttpResponse& response) const {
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
    // Leading slashes go, because RESOLVE_BENEATH refuses an absolute path. "/" leaves nothing,
    // and "." then opens the folder itself.
    std::string relative = request.path.substr(request.path.find_first_not_of('/') == std::string::npos
                                                   ? request.path.size()
                                                   : request.path.find_first_not_of('/'));
    OpenFile plain;
    Opened opened = openBeneath(rootFd_, root_, relative.empty() ? "." : relative, plain);
    if (opened == Opened::Fine && plain.directory) {
        // Without the final slash a browser would resolve the page's relative links against the
        // parent folder. "/news?x=1" is sent on to "/news/?x=1".
        if (!request.path.ends_with('/')) {
            // From the folder's own name: "//news" must not become the other host "//news/".
            const std::string query = request.query.empty() ? "" : "?" + request.query;
            response.redirect("/" + percentEncodePath(relative) + "/" + query, 301);
            return;
        }
        relative += "index.html";
        opened = openBeneath(rootFd_, root_, relative, plain);
    }
    // Tested before the .gz is tried, so a link leading out gives 403 even when a packed neighbour
    // exists.
    if (opened == Opened::OutOfFolder) {
        response.status = 403;
        return;
    }
    // NAME.gz, for a client that takes gzip, even where NAME itself is missing.
    OpenFile packed;
    // A .gz that is missing, a folder or a link leading out is passed over, and the plain file
    // decides the answer.
    const bool gzipped = acceptsGzip(request) &&
                         openBeneath(rootFd_, root_, relative + ".gz", packed) == Opened::Fine && !packed.directory;
    if (!gzipped && (opened != Opened::Fine || plain.directory)) {
        response.status = 404;
        return;
    }
    OpenFile& chosen = gzipped ? packed : plain;
    const std::string type = contentTypeFor(relative);
    const std::string etag = etagFor(chosen, gzipped);

    // These headers are set before the 304 return so that a 304 renews them in the client's cache.
    response.setHeader("ETag", etag);
    response.setHeader("Last-Modified", headerDate(chosen.modified, ZoneSpelling::Gmt));
    response.setHeader("Cache-Control", type.starts_with("text/html")
                                            ? std::string("no-cache")
                                            : "public, max-age=" + std::to_string(maxAgeSeconds_));
    // Sent with the plain form too, so a shared cache keeps the two forms apart.
    response.setHeader("Vary", "Accept-Encoding");
    response.setHeader("X-Content-Type-Options", "nosniff");
    if (notModified(request, chosen, etag)) {
        response.status = 304;
        return;
    }
    if (gzipped) response.setHeader("Content-Encoding", "gzip");
    response.setHeader("Accept-Ranges", "bytes");
    ByteRange range;
    // An outdated If-Range leaves the text empty, which askedRange() reads as the whole file. A
    // range counts bytes of the chosen form, so for a packed file it cuts the gzip data.
    const std::string asked = rangeStillApplies(request, chosen, etag) ? request.header("Range") : std::string();
    switch (askedRange(asked, chosen.size, range)) {
        case RangeAsk::Whole:
            response.sendFile(std::move(chosen.fd), 0, chosen.size, type);
            return;
        case RangeAsk::Part:
            response.status = 206;
            response.setHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                    std::to_string(range.last) + "/" + std::to_string(chosen.size));
            // `last` is inclusive, hence the + 1: 0 to 99 sends 100 bytes under "bytes 0-99/1000".
            response.sendFile(std::move(chosen.fd), range.first, range.last - range.first + 1, type);
            return;
        case RangeAsk::Unsatisfiable:
            response.status = 416;
            // Names the real size, so the client can ask again within it.
            response.setHeader("Content-Range", "bytes */" + std::to_string(chosen.size));
            return;
    }
}

}  // namespace velmora
