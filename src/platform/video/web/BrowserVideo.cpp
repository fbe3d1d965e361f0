/*
 * Connects the stream interface to video elements held by the page: the script functions keep them
 * in a table on Module, and each C++ stream holds the numeric id of its entry. Opening returns at
 * once; page events later set the start time, begin playback or record a failure, which status()
 * picks up. frameAt() moves the element if it is far from the wanted position, then draws its
 * picture on a canvas shared by the streams and copies the bytes into the program's memory.
 */
#include "platform/video/web/BrowserVideo.h"

#include <emscripten/emscripten.h>

#include <cmath>

// The page's side: one <video> per stream and one canvas to read its pictures back.
// Module.velmoraVideos[id] = {video, failed, lastTime}.
EM_JS(int, velmora_video_open, (const char* url, double start, int loop), {
    Module.velmoraVideos = Module.velmoraVideos || {next : 1};
    const id = Module.velmoraVideos.next++;
    const video = document.createElement("video");
    const entry = {video : video, failed : "", lastTime : -1};
    video.muted = true;
    video.playsInline = true;
    video.loop = loop != 0;
    video.preload = "auto";
    video.addEventListener(
        "error", function() {
            // Any non-empty text here marks the stream as failed, so each case must yield one: the
            // browser's message, else its code, else a fixed phrase.
            entry.failed = video.error ? (video.error.message || "code " + video.error.code) : "cannot be played";
        });
    video.addEventListener(
        "loadedmetadata", function() {
            if (start > 0) video.currentTime = start;
            // play() returns a promise; a refusal arrives later and fails the stream through the
            // same field.
            video.play().catch(function(e) { entry.failed = String(e); });
        });
    video.src = UTF8ToString(url);
    Module.velmoraVideos[id] = entry;
    return id;
});

// 0 opening, 1 open, 2 failed.
EM_JS(int, velmora_video_status, (int id), {
    const e = Module.velmoraVideos[id];
    if (e.failed) return 2;
    return e.video.readyState >= 2 ? 1 : 0;
});

// Returns memory from _malloc that the caller must free. The extra byte holds the closing zero,
// which lengthBytesUTF8 does not count.
EM_JS(char*, velmora_video_error, (int id), {
    const text = Module.velmoraVideos[id].failed || "";
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

// `what` picks the width (0), the height (1) or, for other values, the length in seconds. A length
// that is unknown or endless comes back as 0.
EM_JS(double, velmora_video_info, (int id, int what), {
    const v = Module.velmoraVideos[id].video;
    return what == 0 ? v.videoWidth : what == 1 ? v.videoHeight : (isFinite(v.duration) ? v.duration : 0);
});

EM_JS(double, velmora_video_time, (int id), { return Module.velmoraVideos[id].video.currentTime; });

EM_JS(int, velmora_video_ended, (int id), { return Module.velmoraVideos[id].video.ended ? 1 : 0; });

EM_JS(void, velmora_video_seek, (int id, double seconds), { Module.velmoraVideos[id].video.currentTime = seconds; });

// Whether the player shows a picture not read yet.
EM_JS(int, velmora_video_fresh, (int id), {
    const e = Module.velmoraVideos[id];
    return e.video.readyState >= 2 && e.video.currentTime != e.lastTime ? 1 : 0;
});

// Copies the picture on show into `out` (width * height * 4 bytes).
EM_JS(void, velmora_video_read, (int id, unsigned char* out, int width, int height), {
    const e = Module.velmoraVideos[id];
    const v = e.video;
    e.lastTime = v.currentTime;
    if (!Module.velmoraVideoCanvas) {
        // One canvas is enough because drawing and reading back happen within a single call, so
        // two streams cannot mix their pictures.
        Module.velmoraVideoCanvas = document.createElement("canvas");
        Module.velmoraVideoContext = Module.velmoraVideoCanvas.getContext("2d", {willReadFrequently : true});
    }
    const canvas = Module.velmoraVideoCanvas;
    if (canvas.width != width || canvas.height != height) {
        // Setting a canvas's size clears it, even to the same value, so this is done only when the
        // size differs.
        canvas.width = width;
        canvas.height = height;
    }
    const context = Module.velmoraVideoContext;
    context.drawImage(v, 0, 0, width, height);
    HEAPU8.set(context.getImageData(0, 0, width, height).data, out);
});

// Removing the source and calling load() makes the element let go of its media. The id must not be
// used afterwards, as its entry is gone.
EM_JS(void, velmora_video_close, (int id), {
    const e = Module.velmoraVideos[id];
    e.video.pause();
    e.video.removeAttribute("src");
    e.video.load();
    delete Module.velmoraVideos[id];
});

namespace velmora {

namespace {

class BrowserVideoStream final : public VideoStream {
public:
    BrowserVideoStream(std::string fileName, std::string url, double frameRate, double start, bool loop)
        : fileName_(std::move(fileName)),
          frameRate_(frameRate),
          loop_(loop),
          id_(velmora_video_open(url.c_str(), start, loop ? 1 : 0)) {}
    ~BrowserVideoStream() override { velmora_video_close(id_); }
    // A copy would share the id, and the second destructor would look up an entry already deleted.
    BrowserVideoStream(const BrowserVideoStream&) = delete;
    BrowserVideoStream& operator=(const BrowserVideoStream&) = delete;

    Status status() override {
        switch (velmora_video_status(id_)) {
            case 1:
                return Status::Open;
            case 2:
                return Status::Failed;
            default:
                return Status::Opening;
        }
    }

    [[nodiscard]] std::string error() const override {
        char* text = velmora_video_error(id_);
        // The text is copied into the string before its buffer is freed.
        std::string reason = text;
        free(text);
        return "cannot play " + fileName_ + ": " + (reason.empty() ? "the browser cannot decode it" : reason);
    }

    [[nodiscard]] VideoInfo info() const override {
        VideoInfo i;
        i.width = static_cast<int>(velmora_video_info(id_, 0));
        i.height = static_cast<int>(velmora_video_info(id_, 1));
        i.frameRate = frameRate_;
        // A 10 second clip at 30 frames per second counts 300 frames; an unknown length gives 0,
        // the value VideoInfo uses for that.
        i.frameCount = static_cast<std::int64_t>(std::lround(velmora_video_info(id_, 2) * frameRate_));
        return i;
    }

    std::optional<VideoFrame> frameAt(double position) override {
        if (status() != Status::Open) return std::nullopt;
        const double shown = velmora_video_time(id_);
        const double duration = velmora_video_info(id_, 2);
        // The playback position keeps growing over the loops while the element's time starts
        // again, so it is wrapped: 25 seconds into a 10 second clip becomes 5.
        const double wanted = loop_ && duration > 0 ? std::fmod(position, duration) : position;
        // Smaller gaps are tolerated, since the two clocks never match exactly: 5.0 against 4.7 is
        // left alone, 6.0 against 4.7 seeks. A position at or past a known length does not seek,
        // so the element can run to its own end.
        if (std::abs(wanted - shown) > 0.5 && !(duration > 0 && wanted >= duration)) velmora_video_seek(id_, wanted);
        const VideoInfo size = info();
        // No frame is given while the size is unknown or when the picture at this time was already
        // read, which saves a needless copy.
        if (size.width <= 0 || size.height <= 0 || velmora_video_fresh(id_) == 0) return std::nullopt;
        Pixels pixels{size.width, size.height, std::vector<std::uint8_t>(std::size_t(size.width) * size.height * 4)};
        velmora_video_read(id_, pixels.rgba.data(), size.width, size.height);
        VideoFrame frame;
        frame.time = velmora_video_time(id_);
        // The number comes from the element's time, not from `position`, so it names the picture
        // really shown: 2.5 seconds at 30 is frame 75.
        frame.index = static_cast<std::int64_t>(std::lround(frame.time * frameRate_));
        frame.pixels = std::move(pixels);
        return frame;
    }

    [[nodiscard]] bool finished() const override { return !loop_ && velmora_video_ended(id_) != 0; }

private:
    std::string fileName_;
    double frameRate_;
    bool loop_;
    int id_;
};

}  // namespace

std::unique_ptr<VideoStream> BrowserVideoService::open(const std::string& fileName, std::int64_t startFrame,
                                                       bool loop) {
    // An empty base leaves the name relative to the page; otherwise a slash joins the two.
    const std::string url = options_.baseUrl.empty() ? fileName : options_.baseUrl + "/" + fileName;
    return std::make_unique<BrowserVideoStream>(fileName, url, options_.frameRate,
                                                static_cast<double>(startFrame) / options_.frameRate, loop);
}

}  // namespace velmora
