#include "platform/tracking/camera/web/BrowserCamera.h"

#include <emscripten/emscripten.h>

#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"

// The page's side: Module.velmoraCameras[id] = {video, failed, lastTime}.
EM_JS(int, velmora_camera_open, (const char* facing, int width, int height), {
    Module.velmoraCameras = Module.velmoraCameras || {next : 1};
    const id = Module.velmoraCameras.next++;
    const entry = {video : document.createElement("video"), failed : "", lastTime : -1};
    Module.velmoraCameras[id] = entry;
    entry.video.muted = true;
    entry.video.playsInline = true;
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
        entry.failed = "this browser gives pages no camera (it needs https or localhost)";
        return id;
    }
    const constraints = {
        audio : false,
        video : {facingMode : UTF8ToString(facing), width : {ideal : width}, height : {ideal : height}}
    };
    navigator.mediaDevices.getUserMedia(constraints)
        .then(function(stream) {
            entry.stream = stream;
            entry.video.srcObject = stream;
            return entry.video.play();
        })
        .catch(function(e) {
            entry.failed = e.name == "NotAllowedError" ? "the visitor did not allow the camera"
                           : e.name == "NotFoundError" ? "this device has no camera"
                                                       : e.name + ": " + e.message;
        });
    return id;
});

EM_JS(char*, velmora_camera_failure, (int id), {
    const text = Module.velmoraCameras[id].failed;
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

// The size of a new picture, packed as width * 65536 + height; 0 when none is new.
EM_JS(int, velmora_camera_fresh, (int id), {
    const e = Module.velmoraCameras[id];
    const v = e.video;
    if (e.failed || v.readyState < 2 || v.currentTime == e.lastTime || !v.videoWidth) return 0;
    return v.videoWidth * 65536 + v.videoHeight;
});

EM_JS(void, velmora_camera_read, (int id, unsigned char* out, int width, int height), {
    const e = Module.velmoraCameras[id];
    e.lastTime = e.video.currentTime;
    if (!e.canvas) {
        e.canvas = document.createElement("canvas");
        e.context = e.canvas.getContext("2d", {willReadFrequently : true});
    }
    if (e.canvas.width != width || e.canvas.height != height) {
        e.canvas.width = width;
        e.canvas.height = height;
    }
    e.context.drawImage(e.video, 0, 0, width, height);
    HEAPU8.set(e.context.getImageData(0, 0, width, height).data, out);
});

EM_JS(void, velmora_camera_close, (int id), {
    const e = Module.velmoraCameras[id];
    if (e.stream) e.stream.getTracks().forEach(function(t) { t.stop(); });
    delete Module.velmoraCameras[id];
});

namespace velmora {

BrowserCamera::BrowserCamera(BrowserCameraOptions options)
    : options_(std::move(options)), background_(std::make_shared<Texture>("camera", Pixels{})) {}

BrowserCamera::~BrowserCamera() {
    if (id_ != 0) velmora_camera_close(id_);
}

std::vector<std::string> BrowserCamera::setTargets(const std::vector<const ImageTarget*>& targets) {
    byHand_.setTargets(targets);
    if (targets.empty()) {
        // Out of the AR view the camera goes off (and its light with it).
        tracker_.reset();
        if (id_ != 0) velmora_camera_close(id_);
        id_ = 0;
        shown_ = failureTold_ = false;
        return {};
    }
    auto tracker = std::make_unique<TargetTracker>(options_.tracking);
    std::vector<std::string> leftOut = tracker->setTargets(targetSpecs(targets, options_.dataDir));
    tracker_ = std::move(tracker);
    // The browser asks the visitor the first time a scene needs the camera.
    if (id_ == 0) id_ = velmora_camera_open(options_.facing.c_str(), options_.width, options_.height);
    return leftOut;
}

void BrowserCamera::poll(std::vector<TargetObservation>& observations) {
    byHand_.poll(observations);
    if (id_ == 0 || !tracker_) return;
    char* failed = velmora_camera_failure(id_);
    const std::string failure = failed;
    free(failed);
    if (!failure.empty()) {
        shown_ = false;
        if (failureTold_) return;
        failureTold_ = true;
        throw Error("no camera for image tracking: " + failure + "; the targets can be chosen by hand");
    }
    const int packed = velmora_camera_fresh(id_);
    if (packed == 0) return;
    Pixels picture{packed / 65536, packed % 65536, {}};
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    velmora_camera_read(id_, picture.rgba.data(), picture.width, picture.height);
    cv::cvtColor(cv::Mat(picture.height, picture.width, CV_8UC4, picture.rgba.data()), gray_, cv::COLOR_RGBA2GRAY);
    tracker_->process(gray_, emscripten_get_now() / 1000.0, observations);
    background_->update(std::move(picture));
    shown_ = true;
}

}  // namespace velmora
