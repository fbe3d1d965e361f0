/*
 * Turns a printed target's tracking status into shown or hidden content. followStatusRule sorts
 * each status into found or lost, and OnTrackingFound and OnTrackingLost then switch the
 * renderers, colliders, canvases and sounds under the target. After that they do what targetType
 * adds: a video on a surface, 2D clips with buttons held back, or a model. The controller listens
 * from onStart until onDestroy.
 */
#include "ar/TrackableEventHandler.h"

#include "platform/audio/Audio.h"
#include "platform/clips/BakedClip.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Render.h"
#include "platform/stats/Stats.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"
#include "platform/video/VideoTexturePlayer.h"

namespace velmora {

namespace {

// The groups are tested by exact value; None and Misc belong to none of them.
bool isVideo(TargetType t) {
    // The groups overlap: ModelAndVideoStandard is in isVideo, isPlainVideo and isModel, so such a
    // target gets the video steps and the model steps. A new TargetType joins no group until it is
    // added to these tests.
    return t == TargetType::VideoStandard || t == TargetType::VideoGreenscreen ||
           t == TargetType::ModelAndVideoStandard || t == TargetType::ModelAndVideoGreenscreen;
}
bool isPlainVideo(TargetType t) { return t == TargetType::VideoStandard || t == TargetType::ModelAndVideoStandard; }
bool isGreenscreen(TargetType t) {
    return t == TargetType::VideoGreenscreen || t == TargetType::ModelAndVideoGreenscreen;
}
bool isAnim2D(TargetType t) { return t == TargetType::Anim2DBusinessCard || t == TargetType::Anim2DAnimation; }
bool isModel(TargetType t) {
    return t == TargetType::ModelAndVideoStandard || t == TargetType::ModelAndVideoGreenscreen ||
           t == TargetType::Model;
}

// Asks of T only a setEnabled(bool), so it serves renderers, colliders and canvases alike.
template <class T>
void enableAll(const std::vector<T*>& components, bool enabled) {
    for (T* c : components) c->setEnabled(enabled);
}

}  // namespace

bool isFound(TrackingStatus status) {
    return status == TrackingStatus::Detected || status == TrackingStatus::Tracked ||
           status == TrackingStatus::ExtendedTracked;
}

void followStatusRule(const Component& controller, const std::string& targetName, TrackingStatus previous,
                      TrackingStatus current, const std::function<void()>& found, const std::function<void()>& lost) {
    // The previous status plays no part in this choice: a report of Detected followed by one of
    // Tracked runs found() twice, so the callbacks are not limited to one call per sighting.
    if (isFound(current)) {
        controller.log("Trackable " + targetName + " found");
        found();
        return;
    }
    // Only the log line depends on the previous status. A first answer of (no pose, no pose) runs
    // lost() without writing anything.
    if (previous == TrackingStatus::Tracked && current == TrackingStatus::NoPose) {
        controller.log("Trackable " + targetName + " lost");
    }
    lost();
}

// A status arrives only after onStart has stored and registered the tracker, so the pointer is set
// here. The lambdas call virtual methods, so a subclass changes what found and lost do, while the
// rule itself stays final.
void TrackableEventHandler::OnTargetStatusChanged(TrackingStatus previous, TrackingStatus current) {
    followStatusRule(
        *this, mTargetTracker->targetName, previous, current, [this] { OnTrackingFound(); },
        [this] { OnTrackingLost(); });
}

void TrackableEventHandler::onStart() {
    // Registering answers at once with (no pose, current status): the target's content is
    // hidden, or shown if it is already found, before its first frame.
    mTargetTracker = object().get<ImageTarget>();
    // The tracker is stored before this call because the answer comes during it and reads
    // mTargetTracker->targetName.
    if (mTargetTracker) mTargetTracker->registerListener(*this);
    if (isVideo(targetType)) {
        VideoTexturePlayer& player = videoPlayer();
        player.unload();
        // With autoPlay off, starting the video is left to OnTrackingFound.
        player.autoPlay = false;
    }
    if (isModel(targetType)) need(ModelHolder, "ModelHolder").setActive(false);
}

void TrackableEventHandler::onDestroy() {
    // The tracker must not keep a reference to a listener that is gone. The pointer is null when
    // the object has no ImageTarget, and then nothing was registered.
    if (mTargetTracker) mTargetTracker->unregisterListener(*this);
}

void TrackableEventHandler::OnTrackingFound() {
    // None sends no event but still gets the common steps below; Misc sends the event and gets
    // nothing beyond those steps. The event is named after this component's own targetName, not
    // the tracker's: "Card" gives "Card Loaded".
    if (targetType != TargetType::None) {
        service<Stats>().customEvent(targetName + " Loaded");
        if (isModel(targetType)) need(ModelHolder, "ModelHolder").setActive(true);
    }
    const auto renderers = object().collectAll<Renderer>();
    const auto colliders = object().collectAll<Collider>();
    const auto canvases = object().collectAll<Canvas>();
    for (AudioSource* source : object().collectAll<AudioSource>()) source->play();
    enableAll(renderers, true);
    enableAll(colliders, true);
    enableAll(canvases, true);

    if (isVideo(targetType)) {
        VideoTexturePlayer& player = videoPlayer();
        // The player was unloaded at the start or at the last loss, so the file is named again
        // before play().
        player.fileName = videoPath;
        player.play();
        setUpVideoSurface();
    }
    if (isAnim2D(targetType)) {
        // Each find starts the clips from their first frame. The button delay applies to both 2D
        // types, not just to the business card.
        for (BakedClip* clip : object().collectAll<BakedClip>()) clip->goToFrameAndPlay(0);
        startSequence(ActivateButtons(), "ActivateButtons");
    }
}

// The surface is the first active renderer under the target; the scene puts it ahead of
// a model, which is already shown by now.
void TrackableEventHandler::setUpVideoSurface() {
    Renderer& surface = need(object().firstActive<Renderer>(), "the video surface of " + object().path());
    Material& material = surface.material();
    // Called for video types only, and each of those is either plain or greenscreen, so one of the
    // two branches is taken.
    if (isPlainVideo(targetType)) {
        material.shader = "Unlit/Transparent";
        material.setTexture("_MainTex", VideoTextureBlack);
    } else if (isGreenscreen(targetType)) {
        material.shader = "Unlit/Transparent Chroma";
        // The mask colour, sensitivity and smoothing are matched by property name, so these
        // strings must agree with the chroma shader's own.
        material.setColor("_MaskCol", greenscreenColour.toFloat());
        material.setTexture("_MainTex", VideoTextureGreen);
        material.setFloat("_Sensitivity", greenscreenSensitivity);
        material.setFloat("_Smooth", greenscreenSmooth);
    }
}

// Also runs at the start for a target not yet seen, so each step has to work when nothing has been
// shown before.
void TrackableEventHandler::OnTrackingLost() {
    const auto renderers = object().collectAll<Renderer>();
    const auto colliders = object().collectAll<Collider>();
    const auto canvases = object().collectAll<Canvas>();
    const auto sources = object().collectAll<AudioSource>();
    const auto clips = object().collectAll<BakedClip>();
    for (AudioSource* source : sources) source->stop();
    enableAll(renderers, false);
    enableAll(colliders, false);
    enableAll(canvases, false);

    if (isVideo(targetType)) {
        VideoTexturePlayer& player = videoPlayer();
        // After this the player holds neither file nor texture; OnTrackingFound names the file and
        // sets up the surface anew.
        player.stop();
        player.unload();
        player.deleteVideoTexture();
    }
    if (isAnim2D(targetType)) {
        for (BakedClip* clip : clips) clip->goToFrameAndStop(0);
    }
    if (isModel(targetType)) need(ModelHolder, "ModelHolder").setActive(false);
}

VideoTexturePlayer& TrackableEventHandler::videoPlayer() {
    // Searched at each call, so the result can change as objects under the target are switched on
    // or off. The member keeps the latest result, which describe shows.
    mVideoTexturePlayer = object().firstActive<VideoTexturePlayer>();
    return need(mVideoTexturePlayer, "the video-to-texture player of " + object().path());
}

// Never cancelled: a find within the delay starts another, each with its own buttons.
Sequence TrackableEventHandler::ActivateButtons() {
    // One list serves both sides of the wait, so the buttons released are exactly those held back.
    const auto buttons = object().collectAll<Button>();
    for (Button* b : buttons) b->interactable = false;
    co_await seconds(businessCardDelay);
    for (Button* b : buttons) b->interactable = true;
}

void TrackableEventHandler::describe(TypeBuilder<TrackableEventHandler>& t) {
    using T = TargetType;
    // Gives each value of the enum its text; a new TargetType needs an entry here as well.
    t.names<T>({{"None", T::None},
                {"VideoStandard", T::VideoStandard},
                {"VideoGreenscreen", T::VideoGreenscreen},
                {"Anim2DBusinessCard", T::Anim2DBusinessCard},
                {"Anim2DAnimation", T::Anim2DAnimation},
                {"ModelAndVideoStandard", T::ModelAndVideoStandard},
                {"ModelAndVideoGreenscreen", T::ModelAndVideoGreenscreen},
                {"Model", T::Model},
                {"Misc", T::Misc}})
        .field("targetType", &TrackableEventHandler::targetType)
        .field("businessCardDelay", &TrackableEventHandler::businessCardDelay)
        .field("videoPath", &TrackableEventHandler::videoPath)
        .field("targetName", &TrackableEventHandler::targetName)
        .field("VideoTextureGreen", &TrackableEventHandler::VideoTextureGreen)
        .field("VideoTextureBlack", &TrackableEventHandler::VideoTextureBlack)
        .field("greenscreenColour", &TrackableEventHandler::greenscreenColour)
        .field("greenscreenSensitivity", &TrackableEventHandler::greenscreenSensitivity)
        .field("greenscreenSmooth", &TrackableEventHandler::greenscreenSmooth)
        .field("ModelHolder", &TrackableEventHandler::ModelHolder)
        .shows("mTargetTracker", &TrackableEventHandler::mTargetTracker)
        .shows("mVideoTexturePlayer", &TrackableEventHandler::mVideoTexturePlayer);
}

}  // namespace velmora
