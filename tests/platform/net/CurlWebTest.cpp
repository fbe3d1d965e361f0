// The libcurl web client against a real HTTP server on loopback: bodies byte for byte,
// pictures decoded and named, one kept-alive connection per stream of requests, failures
// as the app expects them, file:// addresses, and a poll that never waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include "fixtures/NewsServer.h"
#include "fixtures/ServingThread.h"
#include "platform/image/ImageCodec.h"
#include "platform/net/CurlWeb.h"
#include "platform/net/WebResults.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;

namespace {

std::string jpeg(int width, int height) {
    Pixels p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 200)};
    const auto bytes = encodeJpeg(p, 90);
    return {bytes.begin(), bytes.end()};
}

// Polls as the frame loop would until every request is back and every picture has its
// pixels; fails after ten seconds.
void pollUntilDone(CurlWeb& web, const std::vector<WebRequestHandle>& requests) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto allDone = [&] {
        return std::all_of(requests.begin(), requests.end(), [](const auto& r) {
            return r->isDone() && (r->picture() == nullptr || r->picture()->ready());
        });
    };
    while (!allDone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "requests did not finish";
        web.poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::string deflated(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
              9);
    packed.resize(size);
    return packed;
}

WebRequestHandle fetch(CurlWeb& web, WebRequestHandle request) {
    pollUntilDone(web, {request});
    return request;
}

}  // namespace

class CurlWebTest : public ::testing::Test {
protected:
    CurlWebTest() {
        for (int n = 1; n <= 6; ++n) {
            server.serve("/news/" + std::to_string(n) + ".txt", "2\r\nTitle " + std::to_string(n) + "\n" + binary);
            server.serve("/news/" + std::to_string(n) + ".jpg", jpeg(16 * n, 9 * n), "image/jpeg");
        }
    }
    const std::string binary{"\0\xff\r\n\x80 end", 9};
    NewsServer server;
    CurlWeb web;
};

TEST_F(CurlWebTest, SixRequestsOneAfterAnotherShareOneConnection) {
    for (int n = 1; n <= 6; ++n) {
        auto request = fetch(web, web.getText(server.url("/news/" + std::to_string(n) + ".txt")));
        EXPECT_TRUE(request->succeeded()) << request->failure();
        EXPECT_EQ(request->text(), "2\r\nTitle " + std::to_string(n) + "\n" + binary);
    }
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(CurlWebTest, TextsAndPicturesSideBySideUseOneConnectionPerStream) {
    std::vector<std::string> names;
    for (int n = 1; n <= 6; ++n) {
        const std::string stem = server.url("/news/" + std::to_string(n));
        auto text = web.getText(stem + ".txt");
        auto picture = web.getPicture(stem + ".jpg");
        pollUntilDone(web, {text, picture});
        ASSERT_TRUE(picture->succeeded()) << picture->failure();
        EXPECT_EQ(picture->picture()->width(), 16 * n);
        EXPECT_EQ(picture->picture()->height(), 9 * n);
        names.push_back(picture->picture()->name());
    }
    EXPECT_THAT(names, ElementsAre("1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"));
    EXPECT_LE(server.connections(), 2u);
    EXPECT_EQ(web.pending(), 0u);
}

TEST_F(CurlWebTest, FailuresYieldWhatTheAppExpects) {
    server.serve("/news/broken.jpg", "this is no picture", "image/jpeg");
    auto missingText = web.getText(server.url("/news/7.txt"));
    auto missingPicture = web.getPicture(server.url("/news/7.jpg"));
    auto brokenPicture = web.getPicture(server.url("/news/broken.jpg"));
    auto refused = web.getText("http://127.0.0.1:1/news/1.txt");
    auto unsupported = web.getText("ftp://127.0.0.1/news/1.txt");
    pollUntilDone(web, {missingText, missingPicture, brokenPicture, refused, unsupported});

    EXPECT_FALSE(missingText->succeeded());
    EXPECT_EQ(missingText->failure(), "HTTP 404");
    EXPECT_EQ(missingText->text(), "no such file");  // the text it got
    for (const auto& picture : {missingPicture, brokenPicture}) {
        EXPECT_FALSE(picture->succeeded());
        EXPECT_EQ(picture->picture()->name(), "failed-load");
    }
    for (const auto& failed : {refused, unsupported}) {
        EXPECT_FALSE(failed->succeeded());
        EXPECT_FALSE(failed->failure().empty());
        EXPECT_EQ(failed->text(), "");
    }
}

// A server that takes the connection and then says nothing fails the request once it has
// been silent for the stall time, not the whole transfer's timeout.
TEST(CurlWebLimits, ASilentServerFailsTheRequestOnceItStalls) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(silent, 8), 0);  // the kernel completes the connections; nobody answers
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    CurlWeb web(CurlWebOptions{.timeoutSeconds = 600, .stalledSeconds = 1});
    const auto request = web.getText("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/news/1.txt");
    pollUntilDone(web, {request});
    ::close(silent);
    EXPECT_FALSE(request->succeeded());
    EXPECT_THAT(request->failure(), ::testing::HasSubstr("too slow"));
}

// A picture request is back as soon as its bytes are, so the next request need not wait
// for a decode. Its texture draws nothing until a later poll hands it the pixels, decoded
// at the drawn size; data broken past a readable header then makes it the failed-load
// picture, and a picture nobody holds any more gives its budget back.
TEST(CurlWebPictures, RequestsFinishWithTheirBytesAndPicturesGetTheirPixelsLater) {
    NewsServer server;
    server.serve("/big.jpg", jpeg(1600, 1200), "image/jpeg");
    Pixels noise{64, 64, std::vector<std::uint8_t>(64 * 64 * 4)};
    for (std::size_t i = 0; i < noise.rgba.size(); ++i)
        noise.rgba[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const auto file = std::filesystem::temp_directory_path() / ("velmora-cut-" + std::to_string(getpid()) + ".png");
    writePng(file.string(), noise);
    std::ifstream in(file, std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(file);
    server.serve("/cut.png", png.substr(0, png.size() / 2), "image/png");

    PictureBudget budget(64u << 20);
    CurlWeb web(CurlWebOptions{.pictureBudget = &budget});
    auto big = web.getPicture(server.url("/big.jpg"), PictureSize{500, 400});
    auto cut = web.getPicture(server.url("/cut.png"));
    auto dropped = web.getPicture(server.url("/big.jpg"));
    std::vector<WebRequestHandle> all{big, cut, dropped};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::set<const WebRequest*> finished;
    bool delivered = false;
    while (finished.size() < all.size()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        delivered = web.poll() || delivered;
        for (const auto& r : all) {
            if (!r->isDone() || !finished.insert(r.get()).second) continue;
            // In the poll that finished it: a success, with a texture still awaiting pixels.
            EXPECT_TRUE(r->succeeded()) << r->url() << ": " << r->failure();
            EXPECT_FALSE(r->picture()->ready()) << r->url();
            EXPECT_EQ(r->picture()->name(), pictureName(r->url()));
        }
    }
    all.clear();
    dropped.reset();

    while (web.decoding() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        delivered = web.poll() || delivered;
    }
    EXPECT_TRUE(delivered);
    ASSERT_TRUE(big->picture()->ready());
    EXPECT_EQ(big->picture()->width(), 600);  // 3/8: the smallest scale that covers 500x400
    EXPECT_EQ(big->picture()->height(), 450);
    EXPECT_EQ(cut->picture()->name(), "failed-load");
    EXPECT_EQ(cut->picture()->width(), Texture::failedLoadPixels().width);
    EXPECT_FALSE(cut->succeeded());
    EXPECT_EQ(cut->failure(), "the body is not a picture");
    EXPECT_EQ(budget.inUse(), 600u * 450 * 4);
}

// Each body is capped by its kind once decoded: a small compressed body that unpacks past
// the cap fails as cleanly as a long one and never takes the memory it asks for; a text
// keeps what fitted, marked as cut there.
TEST(CurlWebLimits, BodiesPastTheirKindsCapFailAsFailedDownloads) {
    NewsServer server;
    CurlWeb web(CurlWebOptions{.maxTextBytes = 4096, .maxPictureBytes = 8192});
    const std::string atCap(4096, 'a');
    const std::string bomb(2u << 20, 'b');  // 2 MB unpacked, some 2 KB on the wire: under both caps
    server.serve("/fits.txt", atCap);
    server.serve("/long.txt", atCap + "!");
    server.serve("/bomb.txt", deflated(bomb), "text/plain", "deflate");
    server.serve("/fits.jpg", jpeg(8, 8), "image/jpeg");
    server.serve("/long.jpg", jpeg(8, 8) + std::string(8192, '\0'), "image/jpeg");
    server.serve("/bomb.jpg", deflated(bomb), "image/jpeg", "deflate");
    auto fits = web.getText(server.url("/fits.txt"));
    auto longText = web.getText(server.url("/long.txt"));
    auto bombText = web.getText(server.url("/bomb.txt"));
    auto picture = web.getPicture(server.url("/fits.jpg"));
    auto longPicture = web.getPicture(server.url("/long.jpg"));
    auto bombPicture = web.getPicture(server.url("/bomb.jpg"));
    pollUntilDone(web, {fits, longText, bombText, picture, longPicture, bombPicture});

    EXPECT_TRUE(fits->succeeded()) << fits->failure();
    EXPECT_EQ(fits->text(), atCap);
    EXPECT_TRUE(picture->succeeded()) << picture->failure();
    for (const auto& failed : {longText, bombText, longPicture, bombPicture}) {
        SCOPED_TRACE(failed->url());
        EXPECT_FALSE(failed->succeeded());
        EXPECT_THAT(failed->failure(), ::testing::HasSubstr("the body is larger than"));
    }
    EXPECT_EQ(longText->text(), atCap);
    EXPECT_EQ(bombText->text(), std::string(4096, 'b'));
    EXPECT_TRUE(longText->cutAtLimit() && bombText->cutAtLimit());
    EXPECT_FALSE(longPicture->cutAtLimit() || bombPicture->cutAtLimit());
    for (const auto& failed : {longPicture, bombPicture}) EXPECT_EQ(failed->picture()->name(), "failed-load");
}

// Downloaded pictures share the budget of decoded pictures with the scenes' own.
TEST(CurlWebLimits, APictureThatDoesNotFitInThePictureBudgetFails) {
    NewsServer server;
    server.serve("/1.jpg", jpeg(32, 32), "image/jpeg");
    PictureBudget budget(32 * 32 * 4 + 100);
    CurlWeb web(CurlWebOptions{.pictureBudget = &budget});
    auto first = fetch(web, web.getPicture(server.url("/1.jpg")));
    auto second = fetch(web, web.getPicture(server.url("/1.jpg")));
    EXPECT_TRUE(first->succeeded()) << first->failure();
    EXPECT_FALSE(second->succeeded());
    EXPECT_EQ(second->failure(), "the pictures in memory would pass their budget of 4196 bytes");
    EXPECT_EQ(second->picture()->name(), "failed-load");
    first.reset();
    EXPECT_EQ(budget.inUse(), 0u);
    EXPECT_TRUE(fetch(web, web.getPicture(server.url("/1.jpg")))->succeeded());
}

TEST_F(CurlWebTest, RedirectsFollowToTheWebButNeverIntoLocalFiles) {
    const auto secret = std::filesystem::temp_directory_path() / "velmora-curlweb-secret.txt";
    std::ofstream(secret) << "local secret";
    server.redirect("/moved.txt", "/news/2.txt");
    server.redirect("/sneaky.txt", "file://" + secret.string());
    auto moved = web.getText(server.url("/moved.txt"));
    auto sneaky = web.getText(server.url("/sneaky.txt"));
    pollUntilDone(web, {moved, sneaky});
    EXPECT_EQ(moved->text(), "2\r\nTitle 2\n" + binary);
    EXPECT_FALSE(sneaky->succeeded());
    EXPECT_EQ(sneaky->text().find("local secret"), std::string::npos);
}

TEST_F(CurlWebTest, FileAddressesWork) {
    const auto folder = std::filesystem::temp_directory_path() / "velmora-curlweb-files";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "1.txt", std::ios::binary) << binary;
    std::ofstream(folder / "1.jpg", std::ios::binary) << jpeg(8, 4);
    const std::string base = "file://" + folder.string() + "/";
    auto text = web.getText(base + "1.txt");
    auto picture = web.getPicture(base + "1.jpg");
    auto missing = web.getText(base + "2.txt");
    pollUntilDone(web, {text, picture, missing});
    EXPECT_EQ(text->text(), binary);
    EXPECT_EQ(picture->picture()->width(), 8);
    EXPECT_EQ(picture->picture()->name(), "1.jpg");
    EXPECT_FALSE(missing->succeeded());
    EXPECT_EQ(missing->text(), "");
}

TEST(CurlWebPoll, NeverWaitsForASlowServerUnlessAskedTo) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    httplib::Server slow;
    slow.Get("/slow", [released](const httplib::Request&, httplib::Response& response) {
        released.wait();
        response.set_content("late", "text/plain");
    });
    auto serving = std::make_unique<ServingThread>(slow);
    const std::string url = serving->url("/slow");

    {
        CurlWeb web;
        auto request = web.getText(url);
        for (int frame = 0; frame < 50; ++frame) web.poll();
        EXPECT_FALSE(request->isDone());
        release.set_value();
        pollUntilDone(web, {request});
        EXPECT_EQ(request->text(), "late");

        // The runner's client lets each poll wait until the answers are in.
        CurlWeb waiting(CurlWebOptions{.waitForResponses = true});
        auto text = waiting.getText(url);
        auto picture = waiting.getPicture(url);  // "late" is no picture: decoded, then failed
        waiting.poll();
        EXPECT_TRUE(text->isDone());
        EXPECT_TRUE(picture->isDone());
        EXPECT_EQ(picture->picture()->name(), "failed-load");
    }  // the clients close their kept-alive connections before the server stops
    serving.reset();
}

// A host that sleeps between frames until the client says something came back (the
// window) gets every response and every picture's pixels without polling in between.
TEST(CurlWebPoll, WakesAHostAsleepBetweenFramesForEachHandBack) {
    NewsServer server;
    server.serve("/1.txt", "2\nTitle");
    server.serve("/1.jpg", jpeg(64, 48), "image/jpeg");
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    CurlWeb web(CurlWebOptions{.onHandBack = [&] {
        {
            std::lock_guard lock(mutex);
            ++wakes;
        }
        woken.notify_one();
    }});
    auto text = web.getText(server.url("/1.txt"));
    auto picture = web.getPicture(server.url("/1.jpg"));
    for (int seen = 0; !text->isDone() || !picture->isDone() || !picture->picture()->ready();) {
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(10), [&] { return wakes > seen; }))
                << "the client went quiet with work under way";
            seen = wakes;
        }
        web.poll();
    }
    EXPECT_EQ(text->text(), "2\nTitle");
    EXPECT_EQ(picture->picture()->width(), 64);
}
