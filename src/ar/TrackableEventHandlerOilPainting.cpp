/*
 * Controls the oil painting's lights, video and fade as the target is found and lost. The fade is
 * split in two: FadeImage raises alphaColor.a with time, and onFrame writes that colour to the
 * surface, starts the video and ends the fade. The flag fadeIn lets onFrame work at all, and reset
 * marks a fade that must wait until the player is prepared.
 */
#include "ar/TrackableEventHandlerOilPainting.h"

#include "ar/TrackableEventHandler.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Render.h"
#include "platform/ui/Widgets.h"
#include "platform/video/VideoPlayer.h"

namespace velmora {

namespace {

// How long the fade sequence writes the alpha; the per-frame step ends the fade at 1.0.
constexpr double kFadeSeconds = 1.2;

}  // namespace

void TrackableEventHandlerOilPainting::OnTargetStatusChanged(TrackingStatus previous, TrackingStatus current) {
    followStatusRule(
        *this, mTargetTracker->targetName, previous, current, [this] { OnTrackingFound(); },
        [this] { OnTrackingLost(); });
}

void TrackableEventHandlerOilPainting::onStart() {
    mTargetTracker = object().get<ImageTarget>();
    // Without an ImageTarget there is no listener, and the material and the player are left
    // untouched; fadeIn stays false, so onFrame does nothing either.
    if (mTargetTracker == nullptr) return;
    // Answers at once with (no pose, current status): as a rule the lost steps run here.
    mTargetTracker->registerListener(*this);

    Material& material = surfaceMaterial();
    const Color start = material.mainColor();
    // Keeps the surface's own red, green and blue and clears the alpha alone, so the fade changes
    // the transparency and not the tint.
    alphaColor = {start.r, start.g, start.b, 0};
    material.setMainColor(alphaColor);
    if (!player().isPrepared()) player().prepare();
}

void TrackableEventHandlerOilPainting::onDestroy() {
    if (mTargetTracker) mTargetTracker->unregisterListener(*this);
}

void TrackableEventHandlerOilPainting::OnTrackingFound() {
    need(light_1, "light_1").setActive(true);
    for (SceneObject* light : {light_2, light_3, light_4, light_5}) need(light, "light_2 to light_5").setActive(false);
    // Set before FadeImage is started, since the flag is passed to it and false would end the
    // sequence at once.
    fadeIn = true;
    VideoPlayer& vp = player();
    if (vp.isPrepared()) {
        // Shows and holds the current frame while the surface fades in.
        vp.play();
        vp.pause();
        startSequence(FadeImage(fadeIn), "FadeImage");
    } else {
        vp.prepare();
        vp.setFrame(1);
        reset = true;  // the per-frame step starts the fade once the player is prepared
    }
    showContent(true);
}

void TrackableEventHandlerOilPainting::OnTrackingLost() {
    for (SceneObject* light : {light_1, light_2, light_3, light_4, light_5}) {
        need(light, "light_1 to light_5").setActive(true);
    }
    VideoPlayer& vp = player();
    vp.stop();
    alphaColor.a = 0;
    // Stops onFrame from writing the colour or starting the video again.
    fadeIn = false;
    // Prepared again straight after the stop, so that the next find can show a frame at once
    // instead of waiting through `reset`.
    vp.prepare();
    showContent(false);
}

void TrackableEventHandlerOilPainting::onFrame() {
    if (!fadeIn || !player().isActiveAndEnabled() || !player().isPrepared()) return;
    surfaceMaterial().setMainColor(alphaColor);
    if (reset) {
        startSequence(FadeImage(fadeIn), "FadeImage");
        // Cleared at once, so a waiting fade is started a single time.
        reset = false;
    }
    // The alpha equals the seconds faded, so the video starts moving about half a second into the
    // fade. The isPlaying test keeps later frames from calling play() again.
    if (alphaColor.a >= 0.5f && !player().isPlaying()) player().play();
    if (alphaColor.a >= 1.0f) {
        // The surface keeps the colour applied above; nothing applies the alpha until the next find.
        alphaColor.a = 0;
        fadeIn = false;
    }
}

Sequence TrackableEventHandlerOilPainting::FadeImage(bool fadeAway) {
    if (!fadeAway) co_return;
    double elapsed = 0;
    alphaColor.a = 0;
    // Waits one frame first, so the frame in which the fade was started adds nothing to the
    // elapsed time.
    co_await nextFrame();
    while (true) {
        elapsed += engine().deltaTime();
        // Running on to 1.2 leaves room beyond 1.0: with frames of up to 0.2 s, some written alpha
        // falls between 1.0 and 1.2, and onFrame needs such a value to end the fade.
        if (elapsed > kFadeSeconds) co_return;
        alphaColor.a = static_cast<float>(elapsed);
        co_await nextFrame();
    }
}

Material& TrackableEventHandlerOilPainting::surfaceMaterial() const {
    SceneObject& surface = need(video, "video");
    return need(surface.get<MeshRenderer>(), surface.path() + " mesh renderer").material();
}

VideoPlayer& TrackableEventHandlerOilPainting::player() const { return need(videoPlayer, "videoPlayer"); }

void TrackableEventHandlerOilPainting::showContent(bool shown) const {
    // Collected before the first change, inactive objects included.
    const auto renderers = object().collectAll<Renderer>();
    const auto colliders = object().collectAll<Collider>();
    const auto canvases = object().collectAll<Canvas>();
    for (Renderer* r : renderers) r->setEnabled(shown);
    for (Collider* c : colliders) c->setEnabled(shown);
    for (Canvas* c : canvases) c->setEnabled(shown);
}

void TrackableEventHandlerOilPainting::describe(TypeBuilder<TrackableEventHandlerOilPainting>& t) {
    t.field("videoPlayer", &TrackableEventHandlerOilPainting::videoPlayer)
        .field("video", &TrackableEventHandlerOilPainting::video)
        .field("light_1", &TrackableEventHandlerOilPainting::light_1)
        .field("light_2", &TrackableEventHandlerOilPainting::light_2)
        .field("light_3", &TrackableEventHandlerOilPainting::light_3)
        .field("light_4", &TrackableEventHandlerOilPainting::light_4)
        .field("light_5", &TrackableEventHandlerOilPainting::light_5)
        .shows("alphaColor", &TrackableEventHandlerOilPainting::alphaColor)
        .shows("fadeIn", &TrackableEventHandlerOilPainting::fadeIn)
        .shows("reset", &TrackableEventHandlerOilPainting::reset);
}

}  // namespace velmora
