#include "platform/net/CurlWeb.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/net/WebResults.h"

namespace velmora {

// Made on the main thread; the network thread alone touches it from its start until it
// hands it back, and never touches the request.
struct CurlWeb::Transfer {
    WebRequestHandle request;
    CURL* easy = nullptr;
    bool picture = false;
    std::size_t maxBytes = 0;
    PictureSize drawn;
    std::string body;
    std::string refusal;  // why the body was cut short, when it was
    bool cutAtLimit = false;
    char error[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;
    long status = 0;
};

namespace {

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
            t.cutAtLimit = !t.picture;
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
// picture is not copied over and over inside a frame; a picture longer than allowed stops
// before any of it arrives, a text once it reaches the limit (its beginning is of use).
std::size_t header(char* data, std::size_t size, std::size_t count, void* transfer) {
    auto& t = *static_cast<CurlWeb::Transfer*>(transfer);
    const std::string_view line(data, size * count);
    constexpr std::string_view kLength = "content-length:";
    if (line.size() > kLength.size() && std::equal(kLength.begin(), kLength.end(), line.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        const auto length = tryParseInt32(line.substr(kLength.size()));
        if (length && t.picture && static_cast<std::size_t>(*length) > t.maxBytes) {
            t.refusal = "the body is larger than " + sizeText(t.maxBytes);
            return 0;
        }
        try {
            if (length && *length > 0) t.body.reserve(std::min(static_cast<std::size_t>(*length), t.maxBytes));
        } catch (const std::exception& e) {
            t.refusal = std::string("the body could not be kept: ") + e.what();
            return 0;
        }
    }
    return size * count;
}

}  // namespace

CurlWeb::CurlWeb(CurlWebOptions options)
    : options_(std::move(options)),
      // A client whose poll waits for every picture decodes them itself, on the waiting
      // thread: a background thread would hold that wait for as long as other work keeps
      // the processors busy.
      decoder_(options_.waitForResponses ? WorkQueue::Mode::Inline : WorkQueue::Mode::Thread,
               WorkQueue::Priority::Background) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    if (multi_ == nullptr) throw Error("the web client could not start");
    network_ = std::thread([this] { transferLoop(); });
}

CurlWeb::~CurlWeb() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    network_.join();
    for (const auto& transfer : outgoing_) curl_easy_cleanup(transfer->easy);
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
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options_.stalledSeconds);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    transfer->easy = easy;
    WebRequestHandle request = transfer->request;
    {
        std::lock_guard lock(mutex_);
        outgoing_.push_back(std::move(transfer));
    }
    ++inFlight_;
    curl_multi_wakeup(multi_);
    return request;
}

bool CurlWeb::poll() {
    bool delivered = false;
    for (bool wait = false;; wait = true) {
        std::deque<Job> decoded;
        std::deque<std::unique_ptr<Transfer>> finished;
        {
            std::unique_lock lock(mutex_);
            if (wait) handedBack_.wait(lock, [this] { return !finished_.empty() || !decoded_.empty(); });
            decoded.swap(decoded_);
            finished.swap(finished_);
        }
        // Pictures whose bytes come in below get their pixels in a later round at the
        // earliest, so a request never both finishes and shows within one poll unless waiting.
        delivered = deliver(decoded) || delivered;
        for (const auto& transfer : finished) finishTransfer(*transfer);
        if (!options_.waitForResponses || pending() == 0) return delivered;
    }
}

bool CurlWeb::deliver(std::deque<Job>& decoded) {
    decoding_ -= decoded.size();
    bool delivered = false;
    for (Job& job : decoded) {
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

void CurlWeb::finishTransfer(Transfer& t) {
    --inFlight_;
    std::string failure;
    if (!t.refusal.empty()) {
        failure = t.refusal;
    } else if (t.result != CURLE_OK) {
        failure = t.error[0] != '\0' ? t.error : curl_easy_strerror(t.result);
    } else if (t.status >= 400) {
        failure = "HTTP " + std::to_string(t.status);
    }
    const bool succeeded = failure.empty();
    if (!t.picture) {
        if (t.cutAtLimit && t.status < 400) t.request->markCutAtLimit();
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
    decoder_.run([this, job = Job{texture, t.request, std::move(t.body), t.drawn, std::move(share),
                                  std::nullopt}]() mutable { decode(std::move(job)); });
}

// On the decoder's thread, or inside poll() for a client that waits.
void CurlWeb::decode(Job job) {
    if (!job.texture.expired()) job.pixels = tryDecodePicture(job.bytes, job.drawn);
    // Freed here: a megabyte freed on the main thread can make it hand a heap's free pages
    // back to the system, a millisecond inside a frame.
    std::string().swap(job.bytes);
    {
        std::lock_guard lock(mutex_);
        decoded_.push_back(std::move(job));
    }
    handedBack();
}

void CurlWeb::handedBack() {
    handedBack_.notify_one();
    if (options_.onHandBack) options_.onHandBack();
}

void CurlWeb::transferLoop() {
    std::map<CURL*, std::unique_ptr<Transfer>> running;  // by easy handle
    const auto handBack = [this](std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(transfer));
        }
        handedBack();
    };
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> starting;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            starting.swap(outgoing_);
        }
        for (auto& transfer : starting) {
            CURL* easy = transfer->easy;
            if (curl_multi_add_handle(multi_, easy) == CURLM_OK) {
                running.emplace(easy, std::move(transfer));
                continue;
            }
            curl_easy_cleanup(easy);
            transfer->result = CURLE_FAILED_INIT;
            transfer->refusal = "the web client could not queue the request";
            handBack(std::move(transfer));
        }
        int active = 0;
        curl_multi_perform(multi_, &active);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto node = running.extract(message->easy_handle);
            Transfer& t = *node.mapped();
            t.result = message->data.result;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
            curl_multi_remove_handle(multi_, t.easy);
            curl_easy_cleanup(t.easy);
            handBack(std::move(node.mapped()));
        }
        // Until a socket is ready, a timeout of curl's is due or start() or the destructor
        // wakes it.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, transfer] : running) {
        curl_multi_remove_handle(multi_, easy);
        curl_easy_cleanup(easy);
    }
}

}  // namespace velmora
