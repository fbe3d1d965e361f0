#pragma once
// The usage-statistics service: records named custom events; the result is ignored.
#include <string>

namespace velmora {

class Stats {
public:
    virtual ~Stats() = default;
    virtual void customEvent(const std::string& name) = 0;
};

}  // namespace velmora
