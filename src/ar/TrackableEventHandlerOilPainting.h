#pragma once
// The oil painting's controller: when the painting is found, its video surface fades in
// from transparent over about a second while the video holds its frame, the video moves
// once the surface is half opaque, and five lights give way to one. When it is lost, the
// video stops and is prepared again, and the lights come back.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Sequence.h"
#include "platform/tracking/ImageTarget.h"

namespace velmora {

class Material;
class VideoPlayer;

class TrackableEventHandlerOilPainting : public Component, public TrackingListener {
public:
    VideoPlayer* videoPlayer = nullptr;
    SceneObject* video = nullptr;    // the video surface; its material's main colour carries the fade
    SceneObject* light_1 = nullptr;  // stays on while the painting is found
    SceneObject* light_2 = nullptr;
    SceneObject* light_3 = nullptr;
    SceneObject* light_4 = nullptr;
    SceneObject* light_5 = nullptr;

    void OnTargetStatusChanged(TrackingStatus previous, TrackingStatus current) final;

    static void describe(TypeBuilder<TrackableEventHandlerOilPainting>& t);

protected:
    ImageTarget* mTargetTracker = nullptr;

    void onStart() override;
    void onDestroy() override;
    virtual void OnTrackingFound();
    virtual void OnTrackingLost();
    void onFrame() override;

private:
    Sequence FadeImage(bool fadeAway);
    Material& surfaceMaterial() const;
    VideoPlayer& player() const;
    // Enables or disables every renderer, then every collider, then every canvas.
    void showContent(bool shown) const;

    Color alphaColor{1, 1, 1, 0};
    bool fadeIn = false;
    bool reset = false;
};

}  // namespace velmora
