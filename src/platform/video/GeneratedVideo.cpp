/*
 * Makes frames by arithmetic alone: a stream turns the position asked for into a frame number,
 * checks it against the next number still to hand out, and fills a one-colour picture from it.
 * Opening is simulated by counting status calls, and names found in the service's `missing` set
 * when they are opened end as failed.
 */
#include "platform/video/GeneratedVideo.h"

#include <cmath>

namespace velmora {

namespace {

class GeneratedStream : public VideoStream {
public:
    GeneratedStream(GeneratedVideoOptions options, std::string name, bool missing, std::int64_t startFrame, bool loop)
        : options_(options), name_(std::move(name)), missing_(missing), next_(startFrame), loop_(loop) {}

    Status status() override {
        // With openingPolls at 3, the first two calls report Opening and the third gives the
        // outcome; at 1 the first call already does.
        if (polls_ < options_.openingPolls) ++polls_;
        if (polls_ < options_.openingPolls) return Status::Opening;
        return missing_ ? Status::Failed : Status::Open;
    }
    std::string error() const override { return "cannot open video " + name_ + ": No such file or directory"; }
    VideoInfo info() const override { return options_.info; }

    std::optional<VideoFrame> frameAt(double position) override {
        // The 1e-6 keeps rounding from losing a frame: a product of 2.9999999 still counts as
        // frame 3.
        const auto due = static_cast<std::int64_t>(std::floor(position * options_.info.frameRate + 1e-6));
        // While looping, the number runs on past the end so that next_ keeps rising; only the
        // index wraps. With 90 frames, number 95 is handed out as index 5.
        const std::int64_t last = loop_ ? due : std::min(due, options_.info.frameCount - 1);
        if (last < next_) return std::nullopt;
        next_ = last + 1;
        return VideoFrame{last % options_.info.frameCount, static_cast<double>(last) / options_.info.frameRate,
                          solid(GeneratedVideoService::colourOf(last % options_.info.frameCount))};
    }
    bool finished() const override { return !loop_ && next_ >= options_.info.frameCount; }

private:
    Pixels solid(Color32 c) const {
        Pixels p{options_.info.width, options_.info.height, {}};
        for (int i = 0; i < p.width * p.height; ++i) p.rgba.insert(p.rgba.end(), {c.r, c.g, c.b, c.a});
        return p;
    }

    GeneratedVideoOptions options_;
    std::string name_;
    bool missing_;
    int polls_ = 0;
    std::int64_t next_;
    bool loop_;
};

}  // namespace

std::unique_ptr<VideoStream> GeneratedVideoService::open(const std::string& fileName, std::int64_t startFrame,
                                                         bool loop) {
    opened.push_back(fileName);
    return std::make_unique<GeneratedStream>(options_, fileName, missing.contains(fileName), startFrame, loop);
}

Color32 GeneratedVideoService::colourOf(std::int64_t frame) {
    // Colours repeat after 256 frames; frame 10 has red 10 and green 245.
    const auto n = static_cast<std::uint8_t>(frame % 256);
    return {n, static_cast<std::uint8_t>(255 - n), 128, 255};
}

}  // namespace velmora
