#pragma once
// The statistics service of the headless runner, the tests and a run with no collector:
// each event is handed to an observer (the transcript's "stat:" line) and kept, each
// sighting is handed to it as "NAME sighted for S s"; nothing leaves the machine.
#include <functional>
#include <string>
#include <vector>

#include "platform/stats/Stats.h"

namespace velmora {

class TranscriptStats final : public Stats {
public:
    using Observer = std::function<void(const std::string&)>;
    explicit TranscriptStats(Observer observer = {}) : observer_(std::move(observer)) {}

    void customEvent(const std::string& name) override;
    void sighting(const Sighting& sighting) override;
    [[nodiscard]] const std::vector<std::string>& events() const { return events_; }

private:
    Observer observer_;
    std::vector<std::string> events_;
};

}  // namespace velmora
