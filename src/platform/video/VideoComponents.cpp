/*
 * Adds both video components to the registry it is given, the texture player first.
 */
#include "platform/video/VideoComponents.h"

#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoTexturePlayer.h"

namespace velmora {

void registerVideoComponents(ComponentRegistry& registry) {
    registry.add<VideoTexturePlayer>();
    registry.add<VideoPlayer>();
}

}  // namespace velmora
