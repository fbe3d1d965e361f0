#pragma once
// An image target: one printed picture that a tracker follows. Its listeners hear every
// change of its status; a listener that registers hears (no pose, current status) at once.
#include <array>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

enum class TrackingStatus { NoPose = 0, Limited = 1, Detected = 2, Tracked = 3, ExtendedTracked = 4 };

// Detected, tracked and extended tracked count as found; no pose and limited as lost.
[[nodiscard]] constexpr bool countsAsFound(TrackingStatus s) {
    return s == TrackingStatus::Detected || s == TrackingStatus::Tracked || s == TrackingStatus::ExtendedTracked;
}

class TrackingListener {
public:
    virtual ~TrackingListener() = default;
    virtual void OnTargetStatusChanged(TrackingStatus previous, TrackingStatus current) = 0;
};

// Where the target lies: the homography from the reference picture's pixels to the
// camera image's pixels, and the pose in camera space (metres, x right, y up, -z ahead).
struct TargetPose {
    std::array<double, 9> homography{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vec3 position;
    Quat rotation;
};

class ImageTarget : public Component {
public:
    std::string targetName;
    std::string image;   // the reference picture under the data folder
    float width = 0.1f;  // printed width in metres

    [[nodiscard]] TrackingStatus status() const { return status_; }
    [[nodiscard]] const TargetPose& pose() const { return pose_; }

    void registerListener(TrackingListener& listener);
    void unregisterListener(TrackingListener& listener);

    // Called by the tracker on the main thread; listeners hear only changes.
    void report(TrackingStatus status, const TargetPose& pose);

    static void describe(TypeBuilder<ImageTarget>& t);

private:
    TrackingStatus status_ = TrackingStatus::NoPose;
    TargetPose pose_;
    std::vector<TrackingListener*> listeners_;
};

}  // namespace velmora
