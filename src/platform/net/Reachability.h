#pragma once
// Whether the network can be reached, and how.
#include <optional>
#include <string_view>

namespace velmora {

enum class Reachability { NotReachable, CarrierData, LocalNetwork };

class Network {
public:
    virtual ~Network() = default;
    [[nodiscard]] virtual Reachability reachability() const = 0;
};

// The machine's own answer: a non-loopback interface that is up and has an address
// counts as a local network. Read afresh on every call.
class InterfaceNetwork final : public Network {
public:
    [[nodiscard]] Reachability reachability() const override;
};

// A fixed answer (tests, and the override below).
class FixedNetwork final : public Network {
public:
    explicit FixedNetwork(Reachability value = Reachability::LocalNetwork) : value(value) {}
    [[nodiscard]] Reachability reachability() const override { return value; }
    Reachability value;
};

// The machine's answer unless a mode overrides it: "auto" follows the machine, "none",
// "carrier" and "local" fix the answer. Settable while the app runs.
class NetworkOverride final : public Network {
public:
    explicit NetworkOverride(const Network& machine, std::string_view mode = "auto") : machine_(machine) {
        setMode(mode);
    }
    // An Error for any other word.
    void setMode(std::string_view mode);
    [[nodiscard]] Reachability reachability() const override;

private:
    const Network& machine_;
    std::optional<Reachability> fixed_;
};

// "none" | "carrier" | "local"; "auto" gives nothing; any other word is an Error.
std::optional<Reachability> parseReachabilityMode(std::string_view mode);

}  // namespace velmora
