// Any bytes as one request to the agency's server ("METHOD PATH?QUERY", header lines
// "Name: value", an empty line, the body), answered by the handlers velmora-server routes
// to: the enquiry and stats endpoints, the dashboard with its login, and the content
// folder. None crashes, every answer has a real status, and a file answer stays inside
// its file.
//   build-fuzz/fuzz/fuzz_server fuzz/corpus/server
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzFiles.h"
#include "platform/core/Error.h"
#include "server/hosting/StaticFiles.h"
#include "server/http/HttpMessage.h"
#include "server/relay/EnquiryEndpoint.h"
#include "server/stats/DashboardPage.h"
#include "server/stats/StatsEndpoint.h"
#include "server/store/Store.h"

using namespace velmora;

namespace {

// A content folder with a page, a precompressed text, a folder and a link that leads out.
std::filesystem::path contentFolder() {
    const auto root = fuzz::folder() / "site";
    std::filesystem::create_directories(root / "news");
    fuzz::write("site/index.html", "<!doctype html><title>Velmora</title>");
    fuzz::write("site/news/1.txt", "2\r\nTitle\nBody");
    fuzz::write("site/news/1.txt.gz", "\x1f\x8b not really");
    std::error_code ignored;
    std::filesystem::create_symlink("/etc", root / "out", ignored);
    return root;
}

HttpRequest requestOf(std::string_view input) {
    HttpRequest request;
    request.remoteAddress = "127.0.0.1";
    const auto line = [&input] {
        const std::size_t end = input.find('\n');
        std::string_view taken = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (!taken.empty() && taken.back() == '\r') taken.remove_suffix(1);
        return taken;
    };
    const std::string_view first = line();
    const std::size_t space = first.find(' ');
    request.method = first.substr(0, space);
    const std::string_view target = space == std::string_view::npos ? "/" : first.substr(space + 1);
    const std::size_t question = target.find('?');
    request.path = percentDecode(target.substr(0, question));
    if (question != std::string_view::npos) request.query = target.substr(question + 1);
    for (std::string_view header = line(); !header.empty(); header = line()) {
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = header.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(header.substr(0, colon), value);
    }
    request.body = input;
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<Store> store =
        openStore("sqlite:" + (fuzz::folder() / "store" / "fuzz.sqlite").string(), 1);
    static const auto clientOf = [](const HttpRequest& request) { return request.remoteAddress; };
    static EnquiryEndpoint enquiries(
        *store, EnquiryEndpointOptions{{"https://partner.example"}, 1 << 30, std::chrono::seconds(600)}, clientOf,
        [] {}, [](std::string_view) {});
    static StatsEndpoint stats(*store, clientOf, StatsEndpointOptions{1 << 30, 1 << 30, 500, {}});
    static DashboardPage dashboard(*store, DashboardAccess("fuzz-token-0123456789"), clientOf,
                                   [](const HttpRequest&) { return false; });
    static const StaticFiles files(HostingOptions{contentFolder(), 300});

    const HttpRequest request = requestOf(fuzz::bytesOf(data, size));
    HttpResponse response;
    try {
        if (request.method == "POST" && request.path == "/api/enquiry") {
            enquiries.handle(request, response);
        } else if (request.method == "POST" && request.path == "/api/stats") {
            stats.handle(request, response);
        } else if (request.method == "GET" && request.path == "/stats") {
            dashboard.show(request, response);
        } else if (request.method == "POST" && request.path == "/stats/login") {
            dashboard.login(request, response);
        } else if (request.method == "POST" && request.path == "/stats/logout") {
            dashboard.logout(request, response);
        } else {
            files.serve(request, response);
        }
    } catch (const Error&) {
        return 0;  // the HTTP layer answers 500 for a handler that throws one
    }
    if (response.status < 100 || response.status > 599) std::abort();
    if (response.fromFile) {
        struct stat file {};
        if (fstat(response.file.get(), &file) != 0) std::abort();
        if (response.fileOffset + response.fileLength > static_cast<std::uint64_t>(file.st_size)) std::abort();
    }
    return 0;
}
