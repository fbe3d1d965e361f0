// The backends of the app in a browser page: the same interfaces as the desktop window,
// served by the page (fetch, <video>, window.open, navigator.onLine, Web Audio).
#include "app/Platform.h"

#include <emscripten/emscripten.h>

#include <cmath>

#include "app/web/ContentPackage.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/SdlMixerOutput.h"
#include "platform/core/Error.h"
#include "platform/core/SceneManager.h"
#include "platform/mail/web/PageRelayMailer.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Reachability.h"
#include "platform/net/RecordingWeb.h"
#include "platform/net/web/BrowserNetwork.h"
#include "platform/net/web/FetchWeb.h"
#include "platform/physics/Physics.h"
#include "platform/stats/TranscriptStats.h"
#include "platform/stats/web/PageStats.h"
#include "platform/system/web/BrowserUrlOpener.h"
#include "platform/tracking/HandTracking.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/CameraTrackingSettings.h"
#include "platform/tracking/camera/web/BrowserCamera.h"
#include "platform/video/web/BrowserVideo.h"

// The page's own line of progress over the canvas; an empty text takes it away.
EM_JS(void, velmora_show_progress, (const char* text), {
    if (Module.showProgress) Module.showProgress(UTF8ToString(text));
});

// A phone or tablet: its only pointer is a finger and it has no keys to offer.
EM_JS(bool, velmora_page_is_touch_only, (),
      { return window.matchMedia("(hover: none) and (pointer: coarse)").matches; });

namespace velmora {

namespace {

// Without a camera picture (refused, missing) the visitor picks targets by hand.
class PageHands final : public HandTracking {
public:
    explicit PageHands(const std::unique_ptr<BrowserCamera>& camera, const std::unique_ptr<Tracker>& tracker)
        : camera_(camera), tracker_(tracker) {}
    [[nodiscard]] bool active() const override { return camera_->background() == nullptr; }
    [[nodiscard]] bool keys() const override { return keys_; }
    [[nodiscard]] bool cameraRefused() const override { return camera_->refused(); }
    void askForCamera() override { camera_->askAgain(); }
    void report(const std::string& targetName, TrackingStatus status, const TargetPose& pose) override {
        if (!active()) throw Error("the camera reports the targets in this page");
        camera_->setByHand(targetName, status, pose);
        tracker_->feed();
    }

private:
    const std::unique_ptr<BrowserCamera>& camera_;
    const std::unique_ptr<Tracker>& tracker_;
    bool keys_ = !velmora_page_is_touch_only();
};

}  // namespace

struct Platform::Backends {
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<Stats> stats;
    std::unique_ptr<PageRelayMailer> mailer;
    BrowserNetwork browserNetwork;
    std::unique_ptr<NetworkOverride> network;
    std::unique_ptr<FetchWeb> fetch;
    std::unique_ptr<RecordingWeb> web;
    BrowserUrlOpener opener;
    std::unique_ptr<BrowserCamera> camera;
    std::unique_ptr<Tracker> tracker;
    std::unique_ptr<BrowserVideoService> video;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<ContentPackage> arContent;
    PageHands hands{camera, tracker};
};

Platform::Platform(App& app, App::Mode, const Observers& observers) : backends_(std::make_unique<Backends>()) {
    Engine& engine = app.engine();
    Services& services = engine.services();
    Backends& b = *backends_;
    auto log = [&engine](std::string_view line) { engine.log().write(line); };

    // Browsers keep sound off until the visitor first touches the page; the mixer's
    // context resumes by itself on that touch.
    try {
        b.audio = std::make_unique<SdlMixerOutput>();
    } catch (const std::exception& e) {
        log(std::string("no sound: ") + e.what());
        b.audio = std::make_unique<NullAudioOutput>();
    }
    services.provide<AudioOutput>(*b.audio);
    const std::string& collector = app.settings().text("stats.collector_url");
    b.stats = collector.empty() ? std::unique_ptr<Stats>(std::make_unique<TranscriptStats>())
                                : std::make_unique<PageStats>(collector);
    services.provide<Stats>(*b.stats);
    // The only way out of a page for an enquiry is the agency's relay.
    if (!app.settings().has("mail.relay_url"))
        throw Error("setting mail.relay_url is missing (the page relays enquiries)");
    b.mailer = std::make_unique<PageRelayMailer>(app.settings().text("mail.relay_url"));
    services.provide<Mailer>(*b.mailer);
    engine.addFrameService(Engine::Phase::Async, [mailer = b.mailer.get()] { mailer->poll(); });
    b.network = std::make_unique<NetworkOverride>(b.browserNetwork, app.settings().text("network.reachability"));
    services.provide<Network>(*b.network);
    b.fetch = std::make_unique<FetchWeb>(FetchWebOptions{log, bodyLimitsFrom(app.settings()), &app.pictureBudget()});
    b.web = std::make_unique<RecordingWeb>(*b.fetch, observers.requestSent);
    services.provide<Web>(*b.web);
    engine.addFrameService(Engine::Phase::Async, [fetch = b.fetch.get()] { fetch->poll(); });
    services.provide<UrlOpener>(b.opener);
    b.video = std::make_unique<BrowserVideoService>(BrowserVideoOptions{});
    services.provide<VideoService>(*b.video);
    b.physics = std::make_unique<PhysicsWorld>(engine);
    BrowserCameraOptions camera;
    camera.facing = app.settings().text("camera_tracking.browser_camera") == "front" ? "user" : "environment";
    camera.dataDir = app.dataDir();
    camera.tracking = cameraTrackerOptionsFrom(app.settings(), -1, {}, app.dataDir()).tracking;
    b.camera = std::make_unique<BrowserCamera>(camera);
    b.tracker = std::make_unique<Tracker>(engine, *b.camera);
    engine.addFrameService(Engine::Phase::Feed, [tracker = b.tracker.get()] { tracker->feed(); });
    services.provide<HandTracking>(b.hands);

    // The AR view's target pictures, models and sounds stay out of the page's first download:
    // they come when the visitor first opens it, behind its loading panel.
    b.arContent = std::make_unique<ContentPackage>(ContentPackageOptions{
        "ar-content", log, [](double share) {
            const std::string text =
                share < 1 ? "Loading the AR view… " + std::to_string(std::lround(share * 100)) + "%" : "";
            velmora_show_progress(text.c_str());
        }});
    engine.scenes().setReadiness(
        [content = b.arContent.get()](const std::string& scene) { return scene != "AR" || content->ready(); });
}

Platform::~Platform() = default;

void Platform::setReachability(const std::string& mode) { backends_->network->setMode(mode); }

TexturePtr Platform::cameraPicture() const { return backends_->camera->background(); }

void Platform::reportTracking(const std::string& targetName, int status) {
    const TrackingStatus reported = trackingStatusFromInt(status);
    try {
        backends_->hands.report(targetName, reported, {});
    } catch (const Error& e) {
        throw Error("track " + targetName + ": " + e.what());
    }
}

}  // namespace velmora
