#include "platform/tracking/camera/web/BrowserCamera.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "platform/core/Error.h"

// The page's side: Module.velmoraCameras[id] = {video, failed, lastTime, copy} and, where
// the browser hands out a camera's frames themselves (MediaStreamTrackProcessor), their
// reader and the newest frame. Those frames lie in ordinary memory, so copying one costs
// the main thread next to nothing; a <video> picture lives on the GPU, and reading it back
// can hold up the main thread for as long as the GPU is busy.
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
            if (typeof MediaStreamTrackProcessor != "function") {
                entry.video.srcObject = stream;
                return entry.video.play();
            }
            entry.reader = new MediaStreamTrackProcessor({track : stream.getVideoTracks()[0]}).readable.getReader();
            (function next() {
                entry.reader.read().then(
                    function(r) {
                        if (r.done) return;
                        if (entry.newest) entry.newest.close();
                        entry.newest = r.value;
                        next();
                    },
                    function(){});
            })();
        })
        .catch(function(e) {
            entry.refused = e.name == "NotAllowedError";
            entry.failed = e.name == "NotAllowedError" ? "the visitor did not allow the camera"
                           : e.name == "NotFoundError" ? "this device has no camera"
                                                       : e.name + ": " + e.message;
        });
    return id;
});

EM_JS(int, velmora_camera_refused, (int id), { return Module.velmoraCameras[id].refused ? 1 : 0; });

EM_JS(char*, velmora_camera_failure, (int id), {
    const text = Module.velmoraCameras[id].failed;
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

// Starts copying the newest camera picture, unless one is on its way or none is new: a
// camera frame in its own 4:2:0 planes in the background, anything else through a canvas
// as RGBA at once.
EM_JS(void, velmora_camera_grab, (int id), {
    const e = Module.velmoraCameras[id];
    if (e.failed || e.copy) return;
    const copy = {done : false, failed : false, time : performance.now()};
    let source = e.video;
    if (e.reader) {
        if (!e.newest) return;
        source = e.newest;
        e.newest = null;
        const w = source.visibleRect.width, h = source.visibleRect.height;
        const layouts = {
            NV12 : [ {offset : 0, stride : w}, {offset : w * h, stride : w} ],
            I420 :
                [ {offset : 0, stride : w}, {offset : w * h, stride : w / 2}, {offset : w * h * 5 / 4, stride : w / 2} ]
        };
        const layout = w % 2 == 0 && h % 2 == 0 ? layouts[source.format] : undefined;
        if (layout) {
            const frame = source;
            Object.assign(copy, {width : w, height : h, layout : frame.format == "NV12" ? 1 : 2});
            copy.bytes = new Uint8Array(w * h * 3 / 2);
            e.copy = copy;
            frame.copyTo(copy.bytes, {layout : layout})
                .then(
                    function() { copy.done = true; }, function() { copy.failed = true; })
                .finally(function() { frame.close(); });
            return;
        }
    } else {
        const v = e.video;
        if (v.readyState < 2 || v.currentTime == e.lastTime || !v.videoWidth) return;
        e.lastTime = v.currentTime;
    }
    const w = source.displayWidth || source.videoWidth, h = source.displayHeight || source.videoHeight;
    if (!e.canvas) {
        e.canvas = document.createElement("canvas");
        e.context = e.canvas.getContext("2d", {willReadFrequently : true});
    }
    if (e.canvas.width != w || e.canvas.height != h) {
        e.canvas.width = w;
        e.canvas.height = h;
    }
    e.context.drawImage(source, 0, 0, w, h);
    if (source != e.video) source.close();
    Object.assign(copy, {width : w, height : h, layout : 0, done : true});
    copy.bytes = e.context.getImageData(0, 0, w, h).data;
    e.copy = copy;
});

// A copied picture's width, height, layout (0 RGBA, 1 NV12, 2 I420), byte count and time
// into `info`; false while none is ready. A failed copy is dropped.
EM_JS(int, velmora_camera_copied, (int id, double* info), {
    const e = Module.velmoraCameras[id];
    if (e.copy && e.copy.failed) e.copy = null;
    if (!e.copy || !e.copy.done) return 0;
    const c = e.copy;
    HEAPF64.set([ c.width, c.height, c.layout, c.bytes.length, c.time ], info >> 3);
    return 1;
});

// Moves the copied picture into `out` (its byte count long).
EM_JS(void, velmora_camera_take, (int id, unsigned char* out), {
    const e = Module.velmoraCameras[id];
    HEAPU8.set(e.copy.bytes, out);
    e.copy = null;
});

EM_JS(void, velmora_camera_close, (int id), {
    const e = Module.velmoraCameras[id];
    if (e.reader) e.reader.cancel();
    if (e.newest) e.newest.close();
    if (e.stream) e.stream.getTracks().forEach(function(t) { t.stop(); });
    delete Module.velmoraCameras[id];
});

namespace velmora {

BrowserCamera::BrowserCamera(BrowserCameraOptions options)
    : options_(std::move(options)),
      background_(std::make_shared<Texture>("camera", Pixels{})),
      // Rating the targets takes seconds in a page, which would hold up the first
      // detections; the desktop's camera and `velmora check` say which are unreliable.
      worker_("the page's camera", false) {
    // OpenCV's parallel loops run on the tracking worker and as many helpers as the page's
    // pool keeps for them; more would wait for threads the page does not have.
    cv::setNumThreads(VELMORA_TRACKER_THREADS);
    // Its helpers are made now, from the main thread: made later by the worker, each would
    // wait for the main thread to be free to start it.
    cv::parallel_for_(cv::Range(0, VELMORA_TRACKER_THREADS), [](const cv::Range&) {});
}

BrowserCamera::~BrowserCamera() {
    if (id_ != 0) velmora_camera_close(id_);
}

std::vector<std::string> BrowserCamera::setTargets(const std::vector<const ImageTarget*>& targets) {
    byHand_.setTargets(targets);
    if (targets.empty()) {
        // Out of the AR view the camera goes off (and its light with it).
        worker_.setTargets({}, options_.tracking);
        if (id_ != 0) velmora_camera_close(id_);
        id_ = 0;
        shown_ = failureTold_ = false;
        return {};
    }
    // The worker reads and describes the targets: the main thread keeps drawing meanwhile,
    // and the targets it leaves out are told as notices.
    worker_.setTargets(targetSpecs(targets, options_.dataDir), options_.tracking);
    // The browser asks the visitor the first time a scene needs the camera.
    if (id_ == 0) id_ = velmora_camera_open(options_.facing.c_str(), options_.width, options_.height);
    return {};
}

bool BrowserCamera::refused() const { return id_ != 0 && velmora_camera_refused(id_) != 0; }

void BrowserCamera::askAgain() {
    if (id_ == 0) return;
    velmora_camera_close(id_);
    id_ = velmora_camera_open(options_.facing.c_str(), options_.width, options_.height);
    failureTold_ = false;
}

void BrowserCamera::poll(std::vector<TargetObservation>& observations) {
    byHand_.poll(observations);
    if (id_ == 0) return;
    char* failed = velmora_camera_failure(id_);
    const std::string failure = failed;
    free(failed);
    if (!failure.empty()) {
        shown_ = false;
        if (failureTold_) return;
        failureTold_ = true;
        throw Error("no camera for image tracking: " + failure + "; the targets can be chosen by hand");
    }
    if (worker_.wantsFrame()) {
        double info[5];
        if (velmora_camera_copied(id_, info)) {
            constexpr FrameLayout layouts[] = {FrameLayout::Rgba, FrameLayout::Nv12, FrameLayout::I420};
            CameraFrame frame{static_cast<int>(info[0]), static_cast<int>(info[1]),
                              std::vector<std::uint8_t>(static_cast<std::size_t>(info[3])),
                              layouts[static_cast<int>(info[2])], info[4] / 1000.0};
            velmora_camera_take(id_, frame.bytes.data());
            worker_.offer(std::move(frame));
        }
        // The next copy is made while the worker tracks this one.
        velmora_camera_grab(id_);
    }
    TrackingWorker::Handover handover = worker_.poll(observations);
    if (handover.picture.width > 0) {
        background_->update(std::move(handover.picture));
        shown_ = true;
    }
}

}  // namespace velmora
