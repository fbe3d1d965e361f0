#pragma once
// The usage-statistics service: records named custom events and sightings of the printed
// targets; the result is ignored.
#include <string>

namespace velmora {

// One sighting of a printed target: from the frame it was found to the frame it was lost,
// however often its status changed meanwhile.
struct Sighting {
    std::string target;
    double seconds = 0;
};

class Stats {
public:
    virtual ~Stats() = default;
    virtual void customEvent(const std::string& name) = 0;
    virtual void sighting(const Sighting& sighting) = 0;
};

// The JSON bodies a collector takes: {"event": NAME} and
// {"sighting": {"target": NAME, "seconds": S}} (to the hundredth). Text that is not UTF-8
// is carried with replacement characters.
std::string eventJson(const std::string& name);
std::string sightingJson(const Sighting& sighting);

}  // namespace velmora
