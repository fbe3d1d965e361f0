#pragma once
// Usage statistics from the page: each event or sighting is posted as JSON to the
// collector (the agency's server's /api/stats) through the browser's fetch, without
// waiting or retrying, as the desktop's collector client does.
#include <string>
#include <utility>

#include "platform/stats/Stats.h"

namespace velmora {

class PageStats final : public Stats {
public:
    explicit PageStats(std::string url) : url_(std::move(url)) {}
    void customEvent(const std::string& name) override;
    void sighting(const Sighting& sighting) override;

private:
    std::string url_;
};

}  // namespace velmora
