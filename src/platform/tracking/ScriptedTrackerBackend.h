#pragma once
// A tracker backend driven by hand: the headless runner's `track NAME STATUS` and tests
// say what the camera would have seen; the next poll hands it to the tracker.
#include <string>
#include <vector>

#include "platform/tracking/Tracker.h"

namespace velmora {

// A status as scripts write it, 0 to 4; an Error for any other number.
TrackingStatus trackingStatusFromInt(int value);

class ScriptedTrackerBackend final : public TrackerBackend {
public:
    // Reported at the next frame, to every target of that name in the current scene.
    void set(const std::string& targetName, TrackingStatus status, const TargetPose& pose = {});

    // The names of the current scene's targets, as the tracker last handed them over.
    [[nodiscard]] const std::vector<std::string>& targetNames() const { return targetNames_; }

    std::vector<std::string> setTargets(const std::vector<const ImageTarget*>& targets) override;
    void poll(std::vector<TargetObservation>& observations) override;
    std::vector<std::string> notices() override { return {}; }

private:
    std::vector<std::string> targetNames_;
    std::vector<TargetObservation> pending_;
};

}  // namespace velmora
