/*
 * Decides which statuses count as found and computes poses for targets that have no measured one.
 * Both poses centre the print, tip it back by the same angle and differ in how they choose the
 * distance.
 */
#include "platform/tracking/HandTracking.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// How far a print found without a measured pose is tipped back.
constexpr float kTableTiltDegrees = -35;

}  // namespace

bool targetFound(TrackingStatus s) {
    return s == TrackingStatus::Detected || s == TrackingStatus::Tracked || s == TrackingStatus::ExtendedTracked;
}

TargetPose facingPose(float targetWidth, double cameraFovY, double viewAspect) {
    const double halfFov = cameraFovY * 3.14159265358979323846 / 360.0;
    const double visibleWidthPerMetre = 2 * std::tan(halfFov) * viewAspect;
    TargetPose pose;
    // With a 90 degree field of view and aspect 1, a metre away shows 2 m across; a 0.1 m print
    // then lies at 0.1 / 1.6 = 0.0625 m.
    pose.position = {0, 0, static_cast<float>(-targetWidth / (0.8 * visibleWidthPerMetre))};
    pose.rotation = Quat::axisAngle({1, 0, 0}, kTableTiltDegrees);
    return pose;
}

TargetPose stagePose(float targetWidth, float printAspect, float stageAspect, double cameraFovY) {
    const float halfHeight = std::tan(static_cast<float>(cameraFovY) * 3.14159265f / 360.0f);
    const float printHeight = targetWidth * printAspect;
    const float tilt = std::cos(kTableTiltDegrees * 3.14159265f / 180.0f);
    // The larger distance satisfies both limits: 70% of the stage's width and 58% of its height,
    // the height being foreshortened by the tilt. At 90 degrees and stage aspect 1, a 0.1 m print
    // of aspect 1.5 needs about 0.071 m for width and 0.106 m for height, so height decides.
    const float distance =
        std::max(targetWidth / (0.7f * 2 * halfHeight * stageAspect), printHeight * tilt / (0.58f * 2 * halfHeight));
    TargetPose pose;
    pose.position = {0, 0, -distance};
    pose.rotation = Quat::axisAngle({1, 0, 0}, kTableTiltDegrees);
    return pose;
}

}  // namespace velmora
