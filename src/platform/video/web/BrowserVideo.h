#pragma once
// Videos in the browser, decoded by its own player: each stream is a muted <video> element
// (never added to the page) that plays the file from the app's server at its own pace. Each
// new picture it shows is copied into the stream's frame for the GL texture. The page's
// player runs on the wall clock, so the frame asked for is a hint: a position more than
// half a second away from the player's (a jump to a frame) moves the player there.
#include <string>

#include "platform/video/Video.h"

namespace velmora {

struct BrowserVideoOptions {
    std::string baseUrl;    // file names are taken under this address ("" = the page's folder)
    double frameRate = 30;  // the browser does not say; the app's clips are made at 30
};

class BrowserVideoService final : public VideoService {
public:
    explicit BrowserVideoService(BrowserVideoOptions options) : options_(std::move(options)) {}
    std::unique_ptr<VideoStream> open(const std::string& fileName, std::int64_t startFrame, bool loop) override;

private:
    BrowserVideoOptions options_;
};

}  // namespace velmora
