#pragma once
// The controller of one printed target: it listens to the target's tracking status and,
// when the target is found, shows and starts what its type calls for; when the target is
// lost it hides and stops it again.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Sequence.h"
#include "platform/core/Texture.h"
#include "platform/tracking/ImageTarget.h"

namespace velmora {

class VideoTexturePlayer;

enum class TargetType : std::int32_t {
    None = 0,
    VideoStandard = 1,
    VideoGreenscreen = 2,
    Anim2DBusinessCard = 3,
    Anim2DAnimation = 4,
    ModelAndVideoStandard = 5,
    ModelAndVideoGreenscreen = 6,
    Model = 7,
    Misc = 8,
};

// Found means detected, tracked or extended tracked.
bool isFound(TrackingStatus status);

// The status rule of every target controller: a found status writes "Trackable NAME found"
// and runs `found`; any other runs `lost`, after writing "Trackable NAME lost" when the
// change is from tracked to no pose.
void followStatusRule(const Component& controller, const std::string& targetName, TrackingStatus previous,
                      TrackingStatus current, const std::function<void()>& found, const std::function<void()>& lost);

class TrackableEventHandler : public Component, public TrackingListener {
public:
    TargetType targetType = TargetType::None;
    int businessCardDelay = 0;  // seconds the buttons of a 2D-animation target are held back
    std::string videoPath;
    std::string targetName;  // names the usage-statistics event
    TexturePtr VideoTextureGreen;
    TexturePtr VideoTextureBlack;
    Color32 greenscreenColour{0, 0, 0, 0};
    float greenscreenSensitivity = 0;
    float greenscreenSmooth = 0;
    SceneObject* ModelHolder = nullptr;

    void OnTargetStatusChanged(TrackingStatus previous, TrackingStatus current) final;

    static void describe(TypeBuilder<TrackableEventHandler>& t);

protected:
    ImageTarget* mTargetTracker = nullptr;

    void onStart() override;
    void onDestroy() override;
    virtual void OnTrackingFound();
    virtual void OnTrackingLost();

private:
    Sequence ActivateButtons();
    VideoTexturePlayer& videoPlayer();
    void setUpVideoSurface();

    VideoTexturePlayer* mVideoTexturePlayer = nullptr;
};

}  // namespace velmora
