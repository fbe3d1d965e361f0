/*
 * Passes backend observations to the current scene's targets each frame and times how long each
 * name stays in sight. A new scene load first closes the open sightings, then gathers the targets
 * and gives them to the backend, and only then is the backend polled. Sightings are kept by target
 * name, so targets sharing a name share one sighting.
 */
#include "platform/tracking/Tracker.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneManager.h"
#include "platform/stats/Stats.h"

namespace velmora {

namespace {
std::vector<ImageTarget*> targetsOf(Scene& scene) {
    std::vector<ImageTarget*> targets;
    for (const auto& root : scene.roots()) {
        for (ImageTarget* t : root->collectAll<ImageTarget>()) targets.push_back(t);
    }
    return targets;
}
}  // namespace

Tracker::Tracker(Engine& engine, TrackerBackend& backend) : engine_(engine), backend_(backend) {}

void Tracker::feed() {
    if (!engine_.scenes().hasScene()) return;
    // A scene's targets are its own for its whole life: gather them once per load.
    if (knownLoad_ != engine_.scenes().loadCount()) {
        // Must come before the new targets are polled, or a sighting from the old scene would run
        // on into this one.
        endSightings();
        knownLoad_ = engine_.scenes().loadCount();
        targets_ = targetsOf(engine_.scenes().current());
        for (const std::string& line : backend_.setTargets({targets_.begin(), targets_.end()})) {
            engine_.log().write(line);
        }
    }
    // The backend appends, so last frame's observations must go first.
    observations_.clear();
    backend_.poll(observations_);
    for (const std::string& line : backend_.notices()) engine_.log().write(line);
    if (!observations_.empty()) engine_.markActive();
    for (const TargetObservation& o : observations_) {
        for (ImageTarget* t : targets_) {
            if (t->targetName != o.targetName) continue;
            // Read before the report, which overwrites the status.
            const bool wasFound = countsAsFound(t->status());
            engine_.guard("tracking report for " + o.targetName, [&] { t->report(o.status, o.pose); });
            sighted(o.targetName, wasFound, countsAsFound(o.status));
        }
    }
}

void Tracker::sighted(const std::string& targetName, bool wasFound, bool found) {
    if (found && !wasFound) {
        // Keeps the earlier start when another target of the same name is found too.
        sightedSince_.try_emplace(targetName, engine_.time());
    } else if (!found && wasFound) {
        const auto since = sightedSince_.find(targetName);
        // A target of the same name has already closed the shared sighting.
        if (since == sightedSince_.end()) return;
        if (Stats* stats = engine_.services().find<Stats>())
            stats->sighting({targetName, engine_.time() - since->second});
        // Erased even without a statistics service, so the next find starts afresh. Found at 12.0
        // and lost at 15.5 records 3.5 s.
        sightedSince_.erase(since);
    }
}

void Tracker::endSightings() {
    Stats* stats = engine_.services().find<Stats>();
    for (const auto& [name, since] : sightedSince_) {
        if (stats != nullptr) stats->sighting({name, engine_.time() - since});
    }
    sightedSince_.clear();
}

}  // namespace velmora
