/*
 * Sends one JSON body through the browser's fetch and hands the status and answer to a callback.
 * postJson puts everything the request points into in a heap-allocated Post and passes it along as
 * user data; onDone, which serves success and error alike, takes ownership back and frees it on
 * return.
 */
#include "platform/net/web/FetchPost.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <memory>

namespace velmora {

namespace {

struct Post {
    std::string body;  // fetch reads it, and the headers, until the request is done
    std::function<void(unsigned short, std::string)> answered;
    std::string key;
    const char* headers[5] = {"Content-Type", "application/json", nullptr, nullptr, nullptr};
};

void onDone(emscripten_fetch_t* fetch) {
    std::unique_ptr<Post> post(static_cast<Post*>(fetch->userData));
    std::string answer;
    if (fetch->data != nullptr) answer.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    const unsigned short status = fetch->status;
    // Closing frees the fetch and its data, so status and answer are copied out first.
    emscripten_fetch_close(fetch);
    if (post->answered) post->answered(status, std::move(answer));
}

}  // namespace

void postJson(const std::string& url, std::string body,
              std::function<void(unsigned short status, std::string answer)> answered, std::string idempotencyKey) {
    auto* post = new Post{std::move(body), std::move(answered), std::move(idempotencyKey)};
    if (!post->key.empty()) {
        post->headers[2] = "Idempotency-Key";
        // Points into the Post's own string, hence set after construction; the fifth entry stays
        // null and ends the list.
        post->headers[3] = post->key.c_str();
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = post->headers;
    attr.requestData = post->body.data();
    attr.requestDataSize = post->body.size();
    attr.userData = post;
    attr.onsuccess = onDone;
    attr.onerror = onDone;
    emscripten_fetch(&attr, url.c_str());
}

}  // namespace velmora
