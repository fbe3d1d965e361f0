/*
 * Queues scripted observations in set() and hands them over, in the order they were set, at the
 * next poll(). setTargets() only records names and leaves the queue alone, so an observation set
 * before a scene load survives it.
 */
#include "platform/tracking/ScriptedTrackerBackend.h"

#include "platform/core/Error.h"

namespace velmora {

TrackingStatus trackingStatusFromInt(int value) {
    if (value < 0 || value > 4) throw Error("a tracking status is 0 to 4, not " + std::to_string(value));
    return static_cast<TrackingStatus>(value);
}

void ScriptedTrackerBackend::set(const std::string& targetName, TrackingStatus status, const TargetPose& pose) {
    pending_.push_back({targetName, status, pose});
}

std::vector<std::string> ScriptedTrackerBackend::setTargets(const std::vector<const ImageTarget*>& targets) {
    targetNames_.clear();
    for (const ImageTarget* t : targets) targetNames_.push_back(t->targetName);
    return {};
}

void ScriptedTrackerBackend::poll(std::vector<TargetObservation>& observations) {
    observations.insert(observations.end(), pending_.begin(), pending_.end());
    // Emptied so that each entry is delivered once.
    pending_.clear();
}

}  // namespace velmora
