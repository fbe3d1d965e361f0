/*
 * Runs a real velmora-server process, started afresh for each fixture test, and checks how it
 * hosts files over HTTP. The fixture fills a temporary content folder, starts the server on it and
 * connects a client; the tests then compare statuses, headers and raw bodies with what was written
 * to disk. The access log lies in a second folder, outside the served one. A log line is written
 * after its answer has gone out, so tests that read the log stop the server or wait for the line
 * first. The last test does without the fixture and runs on the server's default content.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fixtures/ServerProcess.h"
#include "platform/core/Error.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::HasSubstr;

namespace {

// A content folder with one file of each kind the app and its web build fetch, a video
// larger than one read, a precompressed script, a hidden file, a link that leads out, one
// to the hidden file and one to an article.
struct Hosting : ::testing::Test {
    // Members are destroyed in reverse order, so the client and the server are gone before the two
    // folders they use are removed.
    TempDir content{"velmora-hosting"};
    TempDir outside{"velmora-outside"};
    std::string video;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::Client> client;

    void SetUp() override {
        const auto& root = content.path();
        std::filesystem::create_directories(root / "news");
        std::filesystem::create_directories(root / "web");
        write(root / "web/index.html", "<!doctype html><title>Velmora</title>");
        // The length is given because the text starts with a NUL byte: built from the literal
        // alone, the string would be empty.
        write(root / "web/app.wasm", std::string("\0asm\x01\0\0\0", 8));
        write(root / "web/app.js", std::string(4000, 'j'));
        // With -k gzip keeps app.js and puts app.js.gz beside it, so the server finds both forms.
        // If gzip cannot run, the fatal assertion ends SetUp and the test body is skipped.
        ASSERT_EQ(std::system(("gzip -k '" + (root / "web/app.js").string() + "'").c_str()), 0);
        write(root / "news/1.txt", "2\nA gallery in your pocket\n");
        write(root / "news/1.jpg", "\xff\xd8\xff\xe0 not really a picture");
        // The byte at offset n is the letter n % 26, so a slice cut at the wrong place shows up
        // unless it is off by a multiple of 26. Offset 100000, for example, holds 'e', as 100000 %
        // 26 is 4.
        for (int i = 0; i < 4000000; ++i) video += static_cast<char>('a' + i % 26);
        write(root / "news/clip.mp4", video);
        write(root / ".secret", "hidden");
        write(outside.path() / "private.txt", "outside the content folder");
        std::filesystem::create_symlink(outside.path() / "private.txt", root / "news/leak.txt");
        // A relative target is resolved from the folder of the link, not from the working
        // directory: "../.secret" seen from news is the hidden file in the root, and "1.txt" is
        // the article beside the link.
        std::filesystem::create_symlink("../.secret", root / "news/alias.txt");
        std::filesystem::create_symlink("1.txt", root / "news/latest.txt");

        server = std::make_unique<ServerProcess>(std::vector<std::string>{
            "server.content=" + root.string(), "server.access_log=" + (outside.path() / "access.log").string()});
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        // Bodies stay as they came over the wire. Otherwise the client could unpack a gzip answer
        // and it would no longer match the .gz file on disk.
        client->set_decompress(false);
    }
    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    // A request without any answer is reported here with its path, but as a non-fatal failure, and
    // the empty result is still returned. Loops therefore assert the result before they read from
    // it.
    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        auto result = client->Get(path.c_str(), headers);
        EXPECT_TRUE(result) << path << ": " << httplib::to_string(result.error());
        return result;
    }
};

struct TypeCase {
    const char* path;
    const char* type;
};

}  // namespace

TEST_F(Hosting, ServesEachKindOfFileWithItsTypeAndTheIsolationHeaders) {
    const TypeCase cases[] = {
        {"/web/index.html", "text/html; charset=utf-8"},
        {"/web/app.wasm", "application/wasm"},
        {"/web/app.js", "text/javascript; charset=utf-8"},
        {"/news/1.txt", "text/plain; charset=utf-8"},
        {"/news/1.jpg", "image/jpeg"},
        {"/news/clip.mp4", "video/mp4"},
    };
    for (const auto& c : cases) {
        auto result = get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << c.path;
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type) << c.path;
        // Browsers give a page shared memory between threads only when it is isolated by these two
        // headers together, so both are expected on each kind of file and not just on the HTML.
        EXPECT_EQ(result->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
        EXPECT_EQ(result->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp");
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
    }
    // The full comparison covers a body of 4000000 bytes, which has to be put together from
    // several reads without loss or repetition.
    EXPECT_EQ(get("/news/clip.mp4")->body, video);
    EXPECT_EQ(get("/web/app.wasm")->body, std::string("\0asm\x01\0\0\0", 8));
    // no-cache lets a browser keep the page but makes it ask again before each use, so a new build
    // is noticed at once. The picture may be reused unasked for 300 seconds, which is five
    // minutes.
    EXPECT_EQ(get("/web/index.html")->get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(get("/news/1.jpg")->get_header_value("Cache-Control"), "public, max-age=300");
}

// Without the final slash a browser would resolve the relative links of the index against the root
// instead of /web/, so the bare name has to redirect before the index is served.
TEST_F(Hosting, AFolderRedirectsToItsSlashAndServesItsIndex) {
    auto bare = get("/web");
    EXPECT_EQ(bare->status, 301);
    EXPECT_EQ(bare->get_header_value("Location"), "/web/");
    // Never a protocol-relative "//web/", which names another host.
    EXPECT_EQ(get("//web")->get_header_value("Location"), "/web/");
    // The query has to survive the redirect, and it goes after the added slash.
    EXPECT_EQ(get("/web?from=app")->get_header_value("Location"), "/web/?from=app");
    EXPECT_THAT(get("/web/")->body, HasSubstr("<title>Velmora</title>"));
}

TEST_F(Hosting, AnUnchangedFileAnswers304ByEtagAndByDate) {
    auto first = get("/news/1.txt");
    const std::string etag = first->get_header_value("ETag");
    const std::string modified = first->get_header_value("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_THAT(modified, HasSubstr(" GMT"));

    EXPECT_EQ(get("/news/1.txt", {{"If-None-Match", etag}})->status, 304);
    // If-None-Match may list several tags and is compared weakly: the second entry matches
    // although it carries the W/ prefix. The If-Range test expects the opposite for the same
    // prefixed tag.
    EXPECT_EQ(get("/news/1.txt", {{"If-None-Match", "\"other\", W/" + etag}})->status, 304);
    EXPECT_EQ(get("/news/1.txt", {{"If-Modified-Since", modified}})->status, 304);
    EXPECT_EQ(get("/news/1.txt", {{"If-None-Match", "\"other\""}})->status, 200);
    // The file was written long after this date, so it counts as modified and comes whole.
    EXPECT_EQ(get("/news/1.txt", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:01 GMT"}})->status, 200);

    // A changed file is a new version, whatever the client holds.
    write(content.path() / "news/1.txt", "3\nA changed article\n");
    auto changed = get("/news/1.txt", {{"If-None-Match", etag}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "3\nA changed article\n");
}

TEST_F(Hosting, RangesOfAVideoAnswer206WithThoseBytes) {
    auto middle = get("/news/clip.mp4", {{"Range", "bytes=100000-200099"}});
    EXPECT_EQ(middle->status, 206);
    EXPECT_EQ(middle->get_header_value("Content-Range"), "bytes 100000-200099/4000000");
    // Both ends of a byte range are included, so the length is 200099 - 100000 + 1 = 100100.
    EXPECT_EQ(middle->body, video.substr(100000, 100100));

    // A range past the end is cut at the end; what is not one byte range may be ignored.
    const struct {
        const char* range;
        int status;
        std::size_t first;
        std::size_t length;
    } cases[] = {
        {"bytes=-10", 206, 3999990, 10},
        {"bytes=3999000-", 206, 3999000, 1000},
        {"bytes=3999990-9999999", 206, 3999990, 10},
        {"bytes=-9999999", 206, 0, 4000000},
        {"bytes=0-1,5-6", 200, 0, 4000000},
        {"bytes=10-5", 200, 0, 4000000},
        {"pages=1-2", 200, 0, 4000000},
    };
    for (const auto& c : cases) {
        auto part = get("/news/clip.mp4", {{"Range", c.range}});
        ASSERT_TRUE(part);
        EXPECT_EQ(part->status, c.status) << c.range;
        // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both bodies,
        // up to four million bytes each.
        EXPECT_TRUE(part->body == video.substr(c.first, c.length)) << c.range;
    }

    // The last byte has offset 3999999, so a range that starts at 4000000 already holds nothing,
    // and "-0" asks for no bytes at all. The 416 answer gives the full size so that the client can
    // ask again properly.
    for (const char* unsatisfiable : {"bytes=5000000-", "bytes=4000000-4000001", "bytes=-0"}) {
        auto refused = get("/news/clip.mp4", {{"Range", unsatisfiable}});
        EXPECT_EQ(refused->status, 416) << unsatisfiable;
        EXPECT_EQ(refused->get_header_value("Content-Range"), "bytes */4000000") << unsatisfiable;
    }
    EXPECT_EQ(get("/news/clip.mp4")->get_header_value("Accept-Ranges"), "bytes");
}

// A range of a copy the client holds is only good for that copy: for any other version
// the whole file comes.
TEST_F(Hosting, IfRangeServesTheRangeOnlyForTheSameVersion) {
    auto whole = get("/news/clip.mp4");
    const std::string etag = whole->get_header_value("ETag");
    const std::string modified = whole->get_header_value("Last-Modified");
    // If-Range needs a strong match, because bytes of two versions must never be joined. The exact
    // ETag or the exact date will do, while a W/ tag promises only equivalent content and so
    // brings the whole file.
    const std::pair<std::string, int> cases[] = {
        {etag, 206},
        {modified, 206},
        {"\"another-version\"", 200},
        {"W/" + etag, 200},
        {"Thu, 01 Jan 1970 00:00:01 GMT", 200},
    };
    for (const auto& [validator, status] : cases) {
        auto answer = get("/news/clip.mp4", {{"Range", "bytes=0-9"}, {"If-Range", validator}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status) << validator;
        EXPECT_EQ(answer->body.size(), status == 206 ? 10u : video.size()) << validator;
    }
}

TEST_F(Hosting, APrecompressedFileGoesToClientsThatTakeGzip) {
    auto packed = get("/web/app.js", {{"Accept-Encoding", "gzip, deflate"}});
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(packed->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(packed->body, readText(content.path() / "web/app.js.gz"));
    // Vary tells caches to keep the packed and the plain answer apart, so that a client without
    // gzip is not handed the packed one.
    EXPECT_THAT(packed->get_header_value("Vary"), HasSubstr("Accept-Encoding"));

    auto plain = get("/web/app.js");
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->body, std::string(4000, 'j'));
    // The two forms differ in their bytes, so they need separate ETags; with a shared one, a range
    // or a 304 could mix them up.
    EXPECT_NE(plain->get_header_value("ETag"), packed->get_header_value("ETag"));
    // A quality of 0 means "not acceptable", so finding the word gzip in the header is not enough.
    EXPECT_FALSE(get("/web/app.js", {{"Accept-Encoding", "gzip;q=0"}})->has_header("Content-Encoding"));
}

TEST_F(Hosting, NothingOutsideTheFolderOrHiddenIsServed) {
    // Paths that climb with "..", plain or percent-encoded, are bad requests. A link that leads
    // out of the folder is forbidden. Hidden files, reached directly or through a link, answer 404
    // just like a missing file, so the status does not reveal that they exist.
    const std::pair<const char*, int> refused[] = {
        {"/../outside.txt", 400},
        {"/news/../../etc/passwd", 400},
        {"/%2e%2e/%2e%2e/etc/passwd", 400},
        {"/news/..%2f..%2fetc/passwd", 400},
        {"/news/leak.txt", 403},
        {"/news/alias.txt", 404},
        {"/.secret", 404},
        {"/news/missing.txt", 404},
    };
    for (const auto& [path, status] : refused) {
        auto result = get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, status) << path;
        // The three texts are the content of private.txt, the start of a usual passwd file and the
        // content of .secret. An error page that used the word "hidden" would fail here too.
        EXPECT_THAT(result->body, ::testing::Not(HasSubstr("outside the content folder"))) << path;
        EXPECT_THAT(result->body, ::testing::Not(HasSubstr("root:"))) << path;
        EXPECT_THAT(result->body, ::testing::Not(HasSubstr("hidden"))) << path;
    }
    EXPECT_EQ(get("/news/latest.txt")->body, "2\nA gallery in your pocket\n");  // a link inside stays fine
}

TEST_F(Hosting, OversizedRequestHeadersAreRefused) {
    httplib::Headers many;
    // No single header is long here; it is the sum that counts, about 23 KB over 200 lines. The
    // X-Long request further down reaches the limit with one header of 20000 bytes.
    for (int i = 0; i < 200; ++i) many.emplace("X-Filler-" + std::to_string(i), std::string(100, 'x'));
    auto result = client->Get("/news/1.txt", many);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 431);
    // One header line beyond what the HTTP layer reads at all.
    auto huge = client->Get("/news/1.txt", {{"X-Huge", std::string(100000, 'x')}});
    // The connection may be dropped without an answer, which is as good as an error status. That
    // is why this request goes through the client directly: get() would report the missing answer
    // as a failure.
    EXPECT_TRUE(!huge || huge->status >= 400);
    EXPECT_EQ(get("/news/1.txt", {{"X-Long", std::string(20000, 'x')}})->status, 431);
    EXPECT_EQ(get("/news/1.txt")->status, 200);
}

TEST_F(Hosting, EachRequestIsOneJsonLineInTheAccessLogWithoutItsQuery) {
    get("/news/1.txt?token=private");
    get("/news/missing.txt");
    EXPECT_EQ(get("/healthz")->body, "{\"status\":\"ok\"}\n");
    // Stopping the server first makes sure that the lines of the last answers are in the file
    // before it is read.
    server->stop();
    std::vector<nlohmann::json> lines;
    for (const std::string& line : splitLines(readText(outside.path() / "access.log"))) {
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(lines.size(), 3u);
    // Each line is written once its answer has gone out, so lines of separate connections
    // may come in either order.
    std::map<std::string, nlohmann::json> byPath;
    // Keying by path also checks that the query was left out: had "?token=private" been logged,
    // the lookup of "/news/1.txt" would find nothing and its status check would fail.
    for (const auto& line : lines) byPath[line["path"]] = line;
    const auto& article = byPath["/news/1.txt"];
    EXPECT_EQ(article["status"], 200);
    EXPECT_EQ(article["client"], "127.0.0.1");
    // The size of the article's body: 2 bytes for "2" and its line end, 24 for the title and 1 for
    // the last line end.
    EXPECT_EQ(article["bytes"], 27);
    EXPECT_EQ(byPath["/news/missing.txt"]["status"], 404);
    for (const auto& line : lines) {
        for (const char* key : {"time", "method", "ms", "agent"}) EXPECT_TRUE(line.contains(key)) << key;
    }
    EXPECT_THAT(readText(outside.path() / "access.log"), ::testing::Not(HasSubstr("private")));
}

// Log rotation: the old file is moved away, SIGHUP, and the next lines go to a new file
// of the old name, with the server and its open connections going on.
TEST_F(Hosting, SighupReopensTheAccessLogWithoutDroppingConnections) {
    const auto log = outside.path() / "access.log";
    client->set_keep_alive(true);
    get("/news/1.txt");
    // Gives up after 250 turns of 20 ms, about five seconds, without failing by itself; the
    // expectations at the end of the test then show what is missing.
    const auto waitFor = [](const std::filesystem::path& file, const std::string& text) {
        for (int i = 0; i < 250 && readText(file).find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    waitFor(log, "/news/1.txt");  // written once the answer is out, a moment after the client has it
    // An open file follows its rename, so until the signal is handled the server goes on writing
    // to access.log.1.
    std::filesystem::rename(log, outside.path() / "access.log.1");
    server->signal(SIGHUP);
    // The next request has to wait for this message, or its line could still land in the old file.
    waitFor(server->errors(), "reopened the access log");
    EXPECT_EQ(get("/news/1.jpg")->status, 200);  // the same kept-alive connection
    server->stop();
    EXPECT_THAT(readText(outside.path() / "access.log.1"), HasSubstr("/news/1.txt"));
    EXPECT_THAT(readText(log), HasSubstr("/news/1.jpg"));
    EXPECT_THAT(readText(log), ::testing::Not(HasSubstr("/news/1.txt")));
    EXPECT_THAT(readText(server->errors()), ::testing::ContainsRegex("20[0-9-]+T[0-9:.]+Z velmora-server: stopped"));
}

// A download under way when the server is told to stop still arrives whole.
TEST_F(Hosting, StoppingFinishesTheRequestsInFlight) {
    std::string received;
    std::thread download([&] {
        httplib::Client slow("127.0.0.1", server->port());
        slow.Get("/news/clip.mp4", [&](const char* data, std::size_t length) {
            // The pause at the first piece keeps the download open for at least 300 ms, while
            // stop() is called after about 100 ms, so the stop falls in the middle of the
            // transfer.
            if (received.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            received.append(data, length);
            return true;
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server->stop(), 0);
    // Only after the join may received be read, as the download thread appends to it until then.
    download.join();
    EXPECT_EQ(received, video);
}

// Started as the README says, on the shipped content: the front page says what the server
// serves, and what it links to answers.
TEST(ShippedContent, TheFrontPageAnswersAndWhatItLinksToIsThere) {
    TempDir var("velmora-shipped");
    // No server.content is given, so the server falls back on its default folder. Only the
    // database is moved to a temporary place, which keeps the test from writing into the shipped
    // files.
    ServerProcess server({"database.url=sqlite:" + (var.path() / "server.sqlite").string()});
    httplib::Client client("127.0.0.1", server.port());
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_THAT(page->get_header_value("Content-Type"), HasSubstr("text/html"));
    for (const std::string link : {"news/1.txt", "news/6.txt", "news/1.jpg", "gallery/3.jpg", "gallery/captions.txt"}) {
        EXPECT_THAT(page->body, HasSubstr("href=\"" + link + "\""));
        const auto linked = client.Get("/" + link);
        ASSERT_TRUE(linked) << link;
        EXPECT_EQ(linked->status, 200) << link;
    }
}
