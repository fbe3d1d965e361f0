#include "shell/ShellComponents.h"

#include "shell/BusinessCardEvent.h"
#include "shell/TargetButtonEvents.h"

namespace velmora {

void registerShellComponents(ComponentRegistry& registry) {
    registry.add<BusinessCardEvent>();
    registry.add<TargetButtonEvents>();
}

}  // namespace velmora
