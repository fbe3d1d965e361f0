#pragma once
// Web requests over libcurl's multi interface. One multi handle keeps the connections to
// each host alive between requests; poll(), called once a frame from the frame loop's
// asynchronous phase, moves every transfer on without waiting and hands finished
// requests back. Pictures are decoded on a worker thread and handed back by poll() too.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <curl/curl.h>

#include "platform/net/Web.h"

namespace velmora {

struct CurlWebOptions {
    long connectTimeoutSeconds = 15;
    long timeoutSeconds = 60;  // a whole transfer, after which it counts as failed
    std::string userAgent = "Velmora";
    // The most a body may hold once decoded (a compressed body counts as it unpacks); a
    // larger one fails the request, keeping what fitted.
    std::size_t maxTextBytes = 256u << 10;
    std::size_t maxPictureBytes = 16u << 20;
    // Decoded pictures count against it when set; one that does not fit fails.
    PictureBudget* pictureBudget = nullptr;
    // poll() waits until every request sent so far is handed back (the headless runner,
    // whose frames follow a fixed clock rather than the wall clock).
    bool waitForResponses = false;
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

    // Main thread only; never blocks unless the options ask it to wait.
    void poll();
    // Requests sent and not yet handed back.
    [[nodiscard]] std::size_t pending() const { return transfers_.size() + decoding_.size(); }

    struct Transfer;  // one request in flight

private:
    struct Decoded {
        std::uint64_t id;
        std::optional<Pixels> pixels;
        PictureShare share;
        std::string failure;  // when the decoded picture did not fit in the budget
    };

    WebRequestHandle start(const std::string& url, bool picture, PictureSize drawn);
    void advance();
    void handBackDecoded(bool wait);
    void finishTransfer(CURL* easy, CURLcode result);
    void decodeLoop();

    CurlWebOptions options_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;  // by easy handle
    std::map<std::uint64_t, WebRequestHandle> decoding_;    // by job id; main thread only
    std::uint64_t nextJob_ = 1;

    // The decoding thread's in and out trays.
    std::mutex mutex_;
    std::condition_variable wake_;        // a job for the decoding thread
    std::condition_variable decodedOne_;  // a picture for the main thread
    struct Job {
        std::uint64_t id;
        std::string bytes;
        PictureSize drawn;
    };
    std::deque<Job> jobs_;
    std::deque<Decoded> decoded_;
    bool stopping_ = false;
    std::thread decoder_;
};

}  // namespace velmora
