/*
 * Hands events and sightings to the observer within the caller's own call; only custom events are
 * also kept in the list.
 */
#include "platform/stats/TranscriptStats.h"

#include <cstdio>

namespace velmora {

void TranscriptStats::customEvent(const std::string& name) {
    events_.push_back(name);
    if (observer_) observer_(name);
}

void TranscriptStats::sighting(const Sighting& sighting) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", sighting.seconds);
    if (observer_) observer_(sighting.target + " sighted for " + seconds + " s");
}

}  // namespace velmora
