#include "app/Platform.h"

#include "contact/ContactComponents.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/SdlMixerOutput.h"
#include "platform/core/Error.h"
#include "platform/gfx/Window.h"
#include "platform/mail/RecordingMailer.h"
#include "platform/mail/RelayMailer.h"
#include "platform/mail/SmtpMailer.h"
#include "platform/net/CurlWeb.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Reachability.h"
#include "platform/net/RecordingWeb.h"
#include "platform/physics/Physics.h"
#include "platform/stats/CollectorStats.h"
#include "platform/stats/TranscriptStats.h"
#include "platform/system/RecordingUrlOpener.h"
#include "platform/system/SpawnUrlOpener.h"
#include "platform/tracking/HandTracking.h"
#include "platform/tracking/ScriptedTrackerBackend.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/CameraTrackingSettings.h"
#include "platform/video/FfmpegVideo.h"

namespace velmora {

// Each backend the run needs, owned here for the app's life; the engine's services point
// at them.
namespace {

// Without a camera picture the scripted backend reports what is chosen by hand.
class ScriptedHands final : public HandTracking {
public:
    ScriptedHands(ScriptedTrackerBackend& scripted, const std::unique_ptr<CameraTrackerBackend>& camera,
                  const std::unique_ptr<Tracker>& tracker)
        : scripted_(scripted), camera_(camera), tracker_(tracker) {}
    [[nodiscard]] bool active() const override { return !camera_ || camera_->background() == nullptr; }
    [[nodiscard]] bool keys() const override { return true; }
    void report(const std::string& targetName, TrackingStatus status, const TargetPose& pose) override {
        if (camera_) throw Error("the camera reports the targets in this run");
        scripted_.set(targetName, status, pose);
        tracker_->feed();
    }

private:
    ScriptedTrackerBackend& scripted_;
    const std::unique_ptr<CameraTrackerBackend>& camera_;
    const std::unique_ptr<Tracker>& tracker_;
};

}  // namespace

struct Platform::Backends {
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<Stats> stats;
    std::unique_ptr<Mailer> mailer;
    InterfaceNetwork machineNetwork;
    std::unique_ptr<NetworkOverride> network;
    std::unique_ptr<CurlWeb> curl;
    std::unique_ptr<RecordingWeb> web;
    std::unique_ptr<UrlOpener> opener;
    ScriptedTrackerBackend scriptedTracker;
    std::unique_ptr<CameraTrackerBackend> camera;  // when a camera or a video file is given
    std::unique_ptr<Tracker> tracker;
    std::unique_ptr<FfmpegVideoService> video;
    std::unique_ptr<PhysicsWorld> physics;
    ScriptedHands hands{scriptedTracker, camera, tracker};
};

namespace {

std::unique_ptr<AudioOutput> makeAudio(App::Mode mode, Engine& engine) {
    if (mode == App::Mode::Headless) return std::make_unique<NullAudioOutput>();
    try {
        return std::make_unique<SdlMixerOutput>();
    } catch (const std::exception& e) {
        engine.log().write(std::string("no sound: ") + e.what());
        return std::make_unique<NullAudioOutput>();
    }
}

std::unique_ptr<Stats> makeStats(App::Mode mode, const Settings& settings, const Observers& observers) {
    const std::string& collector = settings.text("stats.collector_url");
    if (mode == App::Mode::Window && !collector.empty())
        return std::make_unique<CollectorStats>(CollectorOptions{collector});
    return std::make_unique<TranscriptStats>(observers.statRecorded);
}

// The runner records each mail in its transcript; the window sends it for real. In relay
// mode both post the enquiry to the agency's server, as they fetch the news from it.
std::unique_ptr<Mailer> makeMailer(App::Mode mode, const Settings& settings, Engine& engine,
                                   const Observers& observers) {
    if (settings.text("mail.mode") == "relay") {
        auto relay = std::make_unique<RelayMailer>(relayOptionsFrom(settings));
        engine.addFrameService(Engine::Phase::Async, [mailer = relay.get()] { mailer->poll(); });
        return relay;
    }
    if (mode == App::Mode::Window) {
        auto smtp = std::make_unique<SmtpMailer>(
            smtpOptionsFrom(settings, [&engine](std::string_view line) { engine.log().write(line); }));
        engine.addFrameService(Engine::Phase::Async, [mailer = smtp.get()] { mailer->poll(); });
        return smtp;
    }
    auto recording = std::make_unique<RecordingMailer>();
    if (observers.mailSent) {
        recording->onSent = [sent = observers.mailSent](const MailMessage& m) { sent(envelopeSummary(m)); };
    }
    return recording;
}

// The runner records each address it would open; the window hands it to the system.
std::unique_ptr<UrlOpener> makeOpener(App::Mode mode, const Settings& settings, const Observers& observers) {
    if (mode == App::Mode::Headless) return std::make_unique<RecordingUrlOpener>(observers.urlOpened);
    return std::make_unique<SpawnUrlOpener>(SpawnUrlOpenerOptions{settings.text("system.url_opener")});
}

}  // namespace

Platform::Platform(App& app, App::Mode mode, const Observers& observers) : backends_(std::make_unique<Backends>()) {
    Engine& engine = app.engine();
    Services& services = engine.services();
    Backends& b = *backends_;

    b.audio = makeAudio(mode, engine);
    services.provide<AudioOutput>(*b.audio);
    b.stats = makeStats(mode, app.settings(), observers);
    services.provide<Stats>(*b.stats);
    b.mailer = makeMailer(mode, app.settings(), engine, observers);
    services.provide<Mailer>(*b.mailer);
    b.network = std::make_unique<NetworkOverride>(b.machineNetwork, app.settings().text("network.reachability"));
    services.provide<Network>(*b.network);
    // The runner lets each frame wait for the responses in flight, so that its transcript
    // follows the fixed clock.
    CurlWebOptions webOptions;
    const BodyLimits limits = bodyLimitsFrom(app.settings());
    webOptions.maxTextBytes = limits.maxTextBytes;
    webOptions.maxPictureBytes = limits.maxPictureBytes;
    webOptions.waitForResponses = mode == App::Mode::Headless;
    webOptions.pictureBudget = &app.pictureBudget();
    // The window sleeps between frames when nothing is due; a response goes on at once.
    if (mode == App::Mode::Window) webOptions.onHandBack = Window::wake;
    b.curl = std::make_unique<CurlWeb>(webOptions);
    b.web = std::make_unique<RecordingWeb>(*b.curl, observers.requestSent);
    services.provide<Web>(*b.web);
    engine.addFrameService(Engine::Phase::Async, [curl = b.curl.get(), &engine] {
        if (curl->poll()) engine.markActive();  // a picture got its pixels
    });
    engine.addWorkUnderWay([curl = b.curl.get()] { return curl->decoding() > 0; });
    b.opener = makeOpener(mode, app.settings(), observers);
    services.provide<UrlOpener>(*b.opener);
    // The runner waits for each video frame, so that its transcript follows the fixed clock.
    b.video = std::make_unique<FfmpegVideoService>(
        FfmpegVideoOptions{.dataDir = app.dataDir(), .waitForFrames = mode == App::Mode::Headless});
    services.provide<VideoService>(*b.video);
    b.physics = std::make_unique<PhysicsWorld>(engine);

    const AppOptions& options = app.options();
    if (options.camera >= 0 || !options.cameraFile.empty()) {
        CameraTrackerOptions camera =
            cameraTrackerOptionsFrom(app.settings(), options.camera, options.cameraFile, app.dataDir());
        // The runner plays a video in step with its fixed clock; the window at the video's pace.
        if (mode == App::Mode::Headless) camera.clock = [&engine] { return engine.time(); };
        b.camera = std::make_unique<CameraTrackerBackend>(std::move(camera));
    }
    b.tracker = std::make_unique<Tracker>(
        engine, b.camera ? static_cast<TrackerBackend&>(*b.camera) : static_cast<TrackerBackend&>(b.scriptedTracker));
    engine.addFrameService(Engine::Phase::Feed, [tracker = b.tracker.get()] { tracker->feed(); });
    services.provide<HandTracking>(b.hands);
}

Platform::~Platform() = default;

void Platform::setReachability(const std::string& mode) { backends_->network->setMode(mode); }

TexturePtr Platform::cameraPicture() const { return backends_->camera ? backends_->camera->background() : nullptr; }

void Platform::reportTracking(const std::string& targetName, int status) {
    const TrackingStatus reported = trackingStatusFromInt(status);
    try {
        backends_->hands.report(targetName, reported, {});
    } catch (const Error& e) {
        throw Error("track " + targetName + ": " + e.what());
    }
}

}  // namespace velmora
