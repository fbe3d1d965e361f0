/*
 * Feeds image tracking from a camera device or a video file. The constructor opens the source and
 * reads one frame; nextFrame then supplies frames to the tracking worker, and poll collects its
 * observations and the picture for the background texture. A file's frames are timed by their
 * index, a camera's by the steady clock. When a file comes with a clock, poll drives the worker by
 * that clock instead of pacing by sleep.
 */
#include "platform/tracking/camera/CameraTrackerBackend.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "platform/core/Error.h"
#include "platform/video/FfmpegDecoder.h"

namespace velmora {

// The open source with one frame read ahead; an empty next means that the last read gave nothing.
struct CameraTrackerBackend::Capture {
    std::unique_ptr<FfmpegDecoder> video;
    std::optional<VideoFrame> next;  // the first is read when opening, to prove the source gives frames
    double fps = 30;
    bool file = false;
    // Frames handed out so far; looping does not reset it.
    long index = 0;
    std::chrono::steady_clock::time_point started;
};

CameraTrackerBackend::CameraTrackerBackend(CameraTrackerOptions options)
    : options_(std::move(options)),
      source_(options_.videoFile.empty() ? "camera " + std::to_string(options_.camera)
                                         : "video file " + options_.videoFile),
      background_(std::make_shared<Texture>("camera", Pixels{})),
      worker_(source_, [this] { return nextFrame(); }) {
    capture_ = std::make_unique<Capture>();
    Capture& c = *capture_;
    if (!options_.videoFile.empty()) {
        std::error_code ec;
        // The error code form does not throw, so a failed lookup also ends in the message below.
        if (!std::filesystem::is_regular_file(options_.videoFile, ec)) {
            throw Error("cannot open " + source_ + ": no such file");
        }
        c.file = true;
        try {
            c.video = std::make_unique<FfmpegDecoder>(options_.videoFile, source_);
        } catch (const Error&) {
            throw Error("cannot open " + source_ + ": not a video this app can decode");
        }
        const double fps = c.video->info().frameRate;
        // A rate outside this range, such as 0, leaves the default of 30, which keeps the division
        // by fps in nextFrame sound.
        if (fps > 1 && fps < 1000) c.fps = fps;
    } else {
        if (options_.camera < 0) throw Error("no camera or video file was given for image tracking");
        const std::string device = "/dev/video" + std::to_string(options_.camera);
        if (!std::filesystem::exists(device)) throw Error("cannot open " + source_ + ": " + device + " does not exist");
        try {
            // A fixed size keeps a calibrated focal length valid and the work per frame bounded;
            // a camera without it gives its nearest.
            c.video = std::make_unique<FfmpegDecoder>(
                device, source_, FfmpegDecoder::Device{"video4linux2", {{"video_size", "640x480"}}});
        } catch (const Error&) {
            throw Error("cannot open " + source_ + ": " + device + " refused (busy or not a camera)");
        }
    }
    c.next = c.video->next();
    if (!c.next) throw Error("cannot read " + source_ + ": it gives no frames");
    if (c.file && options_.clock) {
        // The clock sets the pace through catchUp, so nextFrame must not sleep as well.
        options_.paceFile = false;
        worker_.keepInStep();
    }
}

// Defined here because destroying capture_ needs the complete Capture type.
CameraTrackerBackend::~CameraTrackerBackend() = default;

std::vector<std::string> CameraTrackerBackend::setTargets(const std::vector<const ImageTarget*>& targets) {
    worker_.setTargets(targetSpecs(targets, options_.dataDir), options_.tracking);
    // Nothing is reported at this point; lines from the worker come through notices().
    return {};
}

void CameraTrackerBackend::poll(std::vector<TargetObservation>& observations) {
    if (capture_->file && options_.clock) worker_.catchUp(options_.clock());
    TrackingWorker::Handover handover = worker_.poll(observations);
    finished_ = handover.ended;
    // An empty picture leaves the background as it was.
    if (handover.picture.width > 0) background_->update(std::move(handover.picture));
}

std::vector<std::string> CameraTrackerBackend::notices() { return worker_.notices(); }

// Hands out the frame read ahead and reads the following one. A camera that runs dry is an error,
// while a file that ends returns nothing unless it loops.
std::optional<CameraFrame> CameraTrackerBackend::nextFrame() {
    Capture& c = *capture_;
    if (!c.next) {
        if (!c.file) throw Error("it stopped giving frames");
        if (!options_.loopFile) return std::nullopt;
        // Time keeps rising across loops: at 25 frames per second, a 100-frame file starts its
        // second pass at 4.0 s.
        c.video->seek(0);
        c.next = c.video->next();
        if (!c.next) return std::nullopt;
    }
    // Time counts from the first frame handed out, not from opening the source.
    if (c.index == 0) c.started = std::chrono::steady_clock::now();
    // A file's own clock keeps its statuses the same run after run; a camera's is real time.
    const double seconds = c.file ? static_cast<double>(c.index) / c.fps
                                  : std::chrono::duration<double>(std::chrono::steady_clock::now() - c.started).count();
    if (c.file && options_.paceFile) std::this_thread::sleep_until(c.started + std::chrono::duration<double>(seconds));
    Pixels& picture = c.next->pixels;
    // Takes the pixels out of the frame read ahead, so it must happen before c.next is replaced.
    CameraFrame frame{picture.width, picture.height, std::move(picture.rgba), FrameLayout::Rgba, seconds};
    ++c.index;
    c.next = c.video->next();
    return frame;
}

}  // namespace velmora
