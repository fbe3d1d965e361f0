#include "platform/net/CurlWeb.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/net/WebResults.h"

namespace velmora {

struct CurlWeb::Transfer {
    WebRequestHandle request;
    bool picture = false;
    std::size_t maxBytes = 0;
    PictureSize drawn;
    std::string body;
    std::string refusal;  // why the body was cut short, when it was
    char error[CURL_ERROR_SIZE] = {};
};

namespace {

// The decoding thread's nice value (Linux gives each thread its own): where a phone puts
// its background threads.
constexpr int kDecodingNiceness = 10;

std::string sizeText(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return bytes % 1024 == 0 ? std::to_string(bytes >> 10) + " KB" : std::to_string(bytes) + " bytes";
}

// curl's callbacks are C: nothing may be thrown through them. Returning less than was
// handed in stops the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto& t = *static_cast<CurlWeb::Transfer*>(transfer);
    const std::size_t bytes = size * count;
    try {
        if (bytes > t.maxBytes - t.body.size()) {
            t.body.append(data, t.maxBytes - t.body.size());
            t.refusal = "the body is larger than " + sizeText(t.maxBytes);
            return 0;
        }
        t.body.append(data, bytes);
        return bytes;
    } catch (const std::exception& e) {
        t.refusal = std::string("the body could not be kept: ") + e.what();
        return 0;
    }
}

// Room for the whole body at once when the server says how long it is, so a large
// picture is not copied over and over inside a frame; a body longer than allowed stops
// before any of it arrives.
std::size_t header(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto& t = *static_cast<CurlWeb::Transfer*>(transfer);
    const std::string_view line(data, size * count);
    constexpr std::string_view kLength = "content-length:";
    if (line.size() > kLength.size() && std::equal(kLength.begin(), kLength.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        const auto length = tryParseInt32(line.substr(kLength.size()));
        if (length && static_cast<std::size_t>(*length) > t.maxBytes) {
            t.refusal = "the body is larger than " + sizeText(t.maxBytes);
            return 0;
        }
        try {
            if (length && *length > 0) t.body.reserve(static_cast<std::size_t>(*length));
        } catch (const std::exception& e) {
            t.refusal = std::string("the body could not be kept: ") + e.what();
            return 0;
        }
    }
    return size * count;
}

}  // namespace

CurlWeb::CurlWeb(CurlWebOptions options) : options_(std::move(options)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (multi_ == nullptr) throw Error("the web client could not start");
    decoder_ = std::thread([this] { decodeLoop(); });
}

CurlWeb::~CurlWeb() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    decoder_.join();
    for (auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

WebRequestHandle CurlWeb::getText(const std::string& url) { return start(url, false, {}); }
WebRequestHandle CurlWeb::getPicture(const std::string& url, PictureSize drawn) { return start(url, true, drawn); }

WebRequestHandle CurlWeb::start(const std::string& url, bool picture, PictureSize drawn) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::make_shared<WebRequest>(url);
    transfer->picture = picture;
    transfer->maxBytes = picture ? options_.maxPictureBytes : options_.maxTextBytes;
    transfer->drawn = drawn;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) throw Error("the web client could not start a request for " + url);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server's redirect may lead to another web address, never into the local files.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, options_.timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        throw Error("the web client could not queue a request for " + url);
    }
    WebRequestHandle request = transfer->request;
    transfers_.emplace(easy, std::move(transfer));
    return request;
}

bool CurlWeb::poll() {
    bool delivered = false;
    for (;;) {
        // Pictures whose bytes come in below get their pixels in a later poll at the
        // earliest, so a request never both finishes and shows within one call unless waiting.
        delivered = handBackDecoded(false) || delivered;
        advance();
        if (!options_.waitForResponses || pending() == 0) return delivered;
        if (!transfers_.empty()) {
            curl_multi_poll(multi_, nullptr, 0, 10, nullptr);
        } else {
            delivered = handBackDecoded(true) || delivered;
        }
    }
}

void CurlWeb::advance() {
    if (transfers_.empty()) return;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE) finishTransfer(message->easy_handle, message->data.result);
    }
}

bool CurlWeb::handBackDecoded(bool wait) {
    if (decoding_ == 0) return false;
    std::deque<Job> ready;
    {
        std::unique_lock lock(mutex_);
        if (wait) decodedOne_.wait(lock, [this] { return !decoded_.empty(); });
        ready.swap(decoded_);
    }
    decoding_ -= ready.size();
    bool delivered = false;
    for (Job& job : ready) {
        const TexturePtr texture = job.texture.lock();
        if (!texture) continue;  // nobody shows it any more; its share goes back with the job
        if (job.pixels) {
            texture->deliver(std::move(*job.pixels), std::move(job.share));
        } else {
            // Its header promised a picture, the rest broke it: as a body that is no picture.
            texture->failToLoad();
            if (const auto request = job.request.lock()) request->setOutcome(false, "the body is not a picture");
        }
        delivered = true;
    }
    return delivered;
}

void CurlWeb::finishTransfer(CURL* easy, CURLcode result) {
    auto node = transfers_.extract(easy);
    Transfer& t = *node.mapped();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);

    std::string failure;
    if (!t.refusal.empty()) {
        failure = t.refusal;
    } else if (result != CURLE_OK) {
        failure = t.error[0] != '\0' ? t.error : curl_easy_strerror(result);
    } else if (status >= 400) {
        failure = "HTTP " + std::to_string(status);
    }
    const bool succeeded = failure.empty();
    if (!t.picture) {
        finishText(*t.request, std::move(t.body), succeeded, std::move(failure));
    } else if (!succeeded) {
        finishPicture(*t.request, std::nullopt, false, std::move(failure));
    } else {
        finishPictureBytes(t);
    }
}

// The header tells at once whether the bytes are a picture and how much memory its pixels
// take, so a refusal comes back as it always did; only the decoding waits.
void CurlWeb::finishPictureBytes(Transfer& t) {
    const std::optional<PictureSize> size = tryReadPictureSize(t.body, t.drawn);
    if (!size) {
        finishPicture(*t.request, std::nullopt, true, {});
        return;
    }
    PictureShare share;
    if (options_.pictureBudget != nullptr &&
        !(share = options_.pictureBudget->take(static_cast<std::size_t>(size->width) * size->height * 4))) {
        finishPicture(*t.request, std::nullopt, false,
                      "the pictures in memory would pass their budget of " + sizeText(options_.pictureBudget->limit()));
        return;
    }
    TexturePtr texture = Texture::awaitingPixels(pictureName(t.request->url()));
    t.request->setPicture(texture);
    t.request->setOutcome(true);
    t.request->finish();
    ++decoding_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({texture, t.request, std::move(t.body), t.drawn, std::move(share), std::nullopt});
    }
    wake_.notify_one();
}

void CurlWeb::decodeLoop() {
    // Below the frame loop, as a phone runs its background work: on a busy processor the
    // frames go first and a picture shows a little later.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kDecodingNiceness);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        if (!job.texture.expired()) job.pixels = tryDecodePicture(job.bytes, job.drawn);
        job.bytes = {};
        lock.lock();
        decoded_.push_back(std::move(job));
        decodedOne_.notify_one();
    }
}

}  // namespace velmora
