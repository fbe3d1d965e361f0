// The backends of the app in a browser page: the same interfaces as the desktop window,
// served by the page (fetch, <video>, window.open, navigator.onLine, Web Audio).
#include "app/Platform.h"

#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/SdlMixerOutput.h"
#include "platform/core/Error.h"
#include "platform/mail/Mailer.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Reachability.h"
#include "platform/net/RecordingWeb.h"
#include "platform/net/web/BrowserNetwork.h"
#include "platform/net/web/FetchWeb.h"
#include "platform/physics/Physics.h"
#include "platform/stats/TranscriptStats.h"
#include "platform/system/web/BrowserUrlOpener.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/CameraTrackingSettings.h"
#include "platform/tracking/camera/web/BrowserCamera.h"
#include "platform/video/web/BrowserVideo.h"

namespace velmora {

namespace {

// A page cannot speak SMTP (its sockets are WebSockets): enquiries go through the
// agency's server, and until one is set each send fails saying so.
class NoMailFromPage final : public Mailer {
public:
    MailSendingHandle send(const MailMessage& message) override {
        checkAddresses(message);
        auto sending = std::make_shared<MailSending>();
        sending->complete("a browser cannot send mail itself: enquiries need the agency's relay server");
        return sending;
    }
};

}  // namespace

struct Platform::Backends {
    std::unique_ptr<AudioOutput> audio;
    TranscriptStats stats;
    NoMailFromPage mailer;
    BrowserNetwork browserNetwork;
    std::unique_ptr<NetworkOverride> network;
    std::unique_ptr<FetchWeb> fetch;
    std::unique_ptr<RecordingWeb> web;
    BrowserUrlOpener opener;
    std::unique_ptr<BrowserCamera> camera;
    std::unique_ptr<Tracker> tracker;
    std::unique_ptr<BrowserVideoService> video;
    std::unique_ptr<PhysicsWorld> physics;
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
    services.provide<Stats>(b.stats);
    services.provide<Mailer>(b.mailer);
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
}

Platform::~Platform() = default;

void Platform::setReachability(const std::string& mode) { backends_->network->setMode(mode); }

TexturePtr Platform::cameraPicture() const { return backends_->camera->background(); }

// Without a camera picture (refused, missing) the visitor picks targets by hand.
void Platform::reportTracking(const std::string& targetName, int status) {
    if (backends_->camera->background() != nullptr) {
        throw Error("track " + targetName + ": the camera reports the targets in this page");
    }
    backends_->camera->setByHand(targetName, trackingStatusFromInt(status));
    backends_->tracker->feed();
}

}  // namespace velmora
