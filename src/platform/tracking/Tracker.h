#pragma once
// The tracker: each frame it asks its backend what the camera (or a script) saw and hands
// every change to the image target of that name in the current scene, on the main thread.
// It also records each target's sightings with the statistics service, when there is one:
// a sighting runs from a found status (detected, tracked, extended tracked) to the next
// lost one (no pose, limited), or to the end of its scene.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/tracking/ImageTarget.h"

namespace velmora {

class Engine;

struct TargetObservation {
    std::string targetName;
    TrackingStatus status = TrackingStatus::NoPose;
    TargetPose pose;
};

class TrackerBackend {
public:
    virtual ~TrackerBackend() = default;
    // The targets the current scene holds, with their reference pictures: called after
    // each scene load, before the first poll. Returns one line for each target left out
    // (an unreadable picture), so one bad target never stops the others; a backend that
    // reads the pictures in the background says so through notices() instead.
    virtual std::vector<std::string> setTargets(const std::vector<const ImageTarget*>& targets) = 0;
    // Appends what changed since the last poll (status or pose) for each target.
    virtual void poll(std::vector<TargetObservation>& observations) = 0;
    // Lines for the log that came up since the last call, such as a target left out or one
    // that, once its picture has been rated, will not be found reliably.
    virtual std::vector<std::string> notices() = 0;
};

class Tracker {
public:
    Tracker(Engine& engine, TrackerBackend& backend);
    // Frame service: forwards the backend's observations to the scene's targets.
    void feed();

private:
    void sighted(const std::string& targetName, bool wasFound, bool found);
    void endSightings();

    Engine& engine_;
    TrackerBackend& backend_;
    std::map<std::string, double> sightedSince_;  // targets in sight, from when
    std::uint64_t knownLoad_ = 0;
    std::vector<ImageTarget*> targets_;  // the current scene's
    std::vector<TargetObservation> observations_;
};

}  // namespace velmora
