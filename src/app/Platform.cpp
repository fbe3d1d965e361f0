#include "app/Platform.h"

#include "platform/core/Error.h"

namespace velmora {

// Each backend the run needs, owned here for the app's life. An area adds its own when it
// lands; the engine's services point at them.
struct Platform::Backends {};

Platform::Platform(App& /*app*/, App::Mode /*mode*/, const Observers& /*observers*/)
    : backends_(std::make_unique<Backends>()) {}

Platform::~Platform() = default;

void Platform::setReachability(const std::string& mode) {
    throw Error("network " + mode + ": reachability cannot be set in this build");
}

void Platform::reportTracking(const std::string& targetName, int status) {
    throw Error("track " + targetName + " " + std::to_string(status) + ": no scripted tracker in this build");
}

}  // namespace velmora
