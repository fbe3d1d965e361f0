/*
 * Keeps each event's name, then passes it to the observer if one is set.
 */
#include "platform/stats/TranscriptStats.h"

namespace velmora {

void TranscriptStats::customEvent(const std::string& name) {
    events_.push_back(name);
    if (observer_) observer_(name);
}

}  // namespace velmora
