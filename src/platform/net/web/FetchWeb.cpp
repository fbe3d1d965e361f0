/*
 * Runs GET requests through the browser's fetch and splits their completion in two. start() counts
 * a request as in flight and launches it; onDone copies its status and body into the shared inbox.
 * poll() later drains that queue, checks status and size, decodes pictures and finishes each
 * request.
 */
#include "platform/net/web/FetchWeb.h"

#include <emscripten/fetch.h>

#include <cstring>

#include "platform/net/WebResults.h"

namespace velmora {

namespace {

// What one fetch in flight carries to its callback.
struct Pending {
    // Weak, so a callback that comes after the backend's destruction fails to lock it and drops
    // the answer.
    std::weak_ptr<FetchWeb::Inbox> inbox;
    WebRequestHandle request;
    bool picture;
    PictureSize drawn;
};

void onDone(emscripten_fetch_t* fetch) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(fetch->userData));
    if (auto inbox = pending->inbox.lock()) {
        FetchWeb::Finished finished{pending->request, pending->picture, pending->drawn, fetch->status, {}};
        if (fetch->data != nullptr) finished.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        // The request moves from one count to the other, so pending() stays the same until poll()
        // takes it.
        --inbox->inFlight;
        inbox->finished.push_back(std::move(finished));
    }
    emscripten_fetch_close(fetch);
}

}  // namespace

WebRequestHandle FetchWeb::start(const std::string& url, bool picture, PictureSize drawn) {
    auto request = std::make_shared<WebRequest>(url);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.userData = new Pending{inbox_, request, picture, drawn};
    attr.onsuccess = onDone;
    attr.onerror = onDone;
    // Counted before the fetch starts, so that the decrement in onDone cannot come first and wrap
    // the unsigned count.
    ++inbox_->inFlight;
    emscripten_fetch(&attr, url.c_str());
    return request;
}

void FetchWeb::poll() {
    auto& finished = inbox_->finished;
    while (!finished.empty()) {
        Finished f = std::move(finished.front());
        finished.pop_front();
        std::string failure;
        if (f.status == 0) {
            failure = "no answer (the server is unreachable, or the browser blocked a cross-origin request)";
            if (options_.log) options_.log("web request " + f.request->url() + " failed: " + failure);
        } else if (f.status >= 400) {
            failure = "HTTP " + std::to_string(f.status);
        }
        const std::size_t limit = f.picture ? options_.limits.maxPictureBytes : options_.limits.maxTextBytes;
        // A body of exactly the limit passes. With a limit of 1048576 bytes, one more byte fails
        // the request and the message says 1024 KB.
        if (failure.empty() && f.body.size() > limit) {
            failure = "the body is larger than " + std::to_string(limit >> 10) + " KB";
            f.body.resize(limit);  // what fitted stays
            if (!f.picture) f.request->markCutAtLimit();
        }
        if (!f.picture) {
            finishText(*f.request, std::move(f.body), failure.empty(), std::move(failure));
            continue;
        }
        std::optional<Pixels> pixels = failure.empty() ? tryDecodePicture(f.body, f.drawn) : std::nullopt;
        PictureShare share;
        // The budget is charged for the decoded pixels, not the downloaded bytes. An empty share
        // means it refused: the pixels are dropped and the request fails.
        if (pixels && options_.pictureBudget != nullptr &&
            !(share = options_.pictureBudget->take(pixels->rgba.size()))) {
            pixels.reset();
            failure = "the pictures in memory would pass their budget";
        }
        finishPicture(*f.request, std::move(pixels), failure.empty(), std::move(failure), std::move(share));
    }
}

}  // namespace velmora
