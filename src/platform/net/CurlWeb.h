#pragma once
// Web requests over libcurl's multi interface. One multi handle keeps the connections to
// each host alive between requests. A network thread of its own moves the transfers on as
// their sockets are ready, so a large body is read off the frame loop; poll(), called once
// a frame from the frame loop's asynchronous phase, hands the finished requests back
// without waiting. A picture request finishes as soon as its bytes are in and its header
// reads as a picture that fits the budget, so the next request need not wait for a
// decode: its texture gets the pixels from a decoding thread in a later poll().
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "platform/core/WorkQueue.h"
#include "platform/net/Web.h"

namespace velmora {

struct CurlWebOptions {
    long connectTimeoutSeconds = 15;
    long timeoutSeconds = 60;  // a whole transfer, after which it counts as failed
    // A transfer that moves not one byte for this long fails: a silent server would
    // otherwise hold a download, and those queued behind it, for the whole timeout.
    long stalledSeconds = 4;
    std::string userAgent = "Velmora";
    // The most a body may hold once decoded (a compressed body counts as it unpacks); a
    // larger one fails the request, keeping what fitted.
    std::size_t maxTextBytes = 256u << 10;
    std::size_t maxPictureBytes = 16u << 20;
    // Decoded pictures count against it when set; one that does not fit fails.
    PictureBudget* pictureBudget = nullptr;
    // poll() waits until every request sent so far is handed back and every picture has
    // its pixels, decoding them itself (the headless runner, whose frames follow a fixed
    // clock rather than the wall clock).
    bool waitForResponses = false;
    // Called on the network or decoding thread each time a transfer or a picture is handed
    // back, so that a host asleep between frames (the window waiting for events) wakes for
    // it at once instead of at its next frame.
    std::function<void()> onHandBack = nullptr;
};

class CurlWeb final : public Web {
public:
    explicit CurlWeb(CurlWebOptions options = {});
    ~CurlWeb() override;
    CurlWeb(const CurlWeb&) = delete;
    CurlWeb& operator=(const CurlWeb&) = delete;

    using Web::getPicture;
    WebRequestHandle getText(const std::string& url) override;
    WebRequestHandle getPicture(const std::string& url, PictureSize drawn) override;

    // Main thread only; never blocks unless the options ask it to wait. True when a
    // picture got its pixels: there is something new to draw.
    bool poll();
    // Requests sent and not yet handed back, and pictures still being decoded.
    [[nodiscard]] std::size_t pending() const { return inFlight_ + decoding_; }
    // Pictures handed back whose pixels are still being decoded.
    [[nodiscard]] std::size_t decoding() const { return decoding_; }

    struct Transfer;  // one request, from its start until it is handed back

private:
    // A picture on its way through the decoder. Main-thread objects are held weakly: a
    // picture nobody holds any more is neither decoded nor delivered.
    struct Job {
        std::weak_ptr<Texture> texture;
        std::weak_ptr<WebRequest> request;
        std::string bytes;
        PictureSize drawn;
        PictureShare share;
        std::optional<Pixels> pixels;  // once decoded; none when the bytes would not decode
    };

    WebRequestHandle start(const std::string& url, bool picture, PictureSize drawn);
    bool deliver(std::deque<Job>& decoded);
    void finishTransfer(Transfer& transfer);
    void finishPictureBytes(Transfer& transfer);
    void transferLoop();
    void decode(Job job);
    void handedBack();

    CurlWebOptions options_;
    CURLM* multi_ = nullptr;    // the network thread's, but for curl_multi_wakeup
    std::size_t inFlight_ = 0;  // main thread: requests started and not yet handed back
    std::size_t decoding_ = 0;  // main thread: pictures handed back and not yet decoded

    // The trays between the threads.
    std::mutex mutex_;
    std::condition_variable handedBack_;              // for the main thread: a transfer or a picture
    std::deque<std::unique_ptr<Transfer>> outgoing_;  // to start
    std::deque<std::unique_ptr<Transfer>> finished_;
    std::deque<Job> decoded_;
    bool stopping_ = false;
    std::thread network_;
    WorkQueue decoder_;  // last: it stops before the trays it hands back to go
};

}  // namespace velmora
