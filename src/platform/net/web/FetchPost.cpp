/*
 * Sends one JSON POST whose state lives on the heap from postJson until onDone, which serves
 * success and failure alike and hands the status and body to the caller.
 */
#include "platform/net/web/FetchPost.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <memory>

namespace velmora {

namespace {

struct Post {
    std::string body;  // fetch reads it until the request is done
    std::function<void(unsigned short, std::string)> answered;
};

void onDone(emscripten_fetch_t* fetch) {
    // Takes back the ownership that postJson gave up to userData, so the Post is freed when this
    // returns.
    std::unique_ptr<Post> post(static_cast<Post*>(fetch->userData));
    std::string answer;
    if (fetch->data != nullptr) answer.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    // Status and body are copied out first, because closing the fetch frees them.
    const unsigned short status = fetch->status;
    emscripten_fetch_close(fetch);
    if (post->answered) post->answered(status, std::move(answer));
}

}  // namespace

void postJson(const std::string& url, std::string body,
              std::function<void(unsigned short status, std::string answer)> answered) {
    auto* post = new Post{std::move(body), std::move(answered)};
    static const char* const headers[] = {"Content-Type", "application/json", nullptr};
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = headers;
    // Points into the heap Post, not the moved-from parameter, because the bytes must outlive this
    // function.
    attr.requestData = post->body.data();
    attr.requestDataSize = post->body.size();
    attr.userData = post;
    attr.onsuccess = onDone;
    attr.onerror = onDone;
    emscripten_fetch(&attr, url.c_str());
}

}  // namespace velmora
