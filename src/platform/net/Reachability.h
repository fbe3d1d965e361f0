#pragma once
// Whether the network can be reached, and how.
namespace velmora {

enum class Reachability { NotReachable, CarrierData, LocalNetwork };

class Network {
public:
    virtual ~Network() = default;
    [[nodiscard]] virtual Reachability reachability() const = 0;
};

}  // namespace velmora
