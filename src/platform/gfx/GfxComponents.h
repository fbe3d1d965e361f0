#pragma once
// Components only the drawing reads: how a widget looks, never what it does.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

// Rounds the corners of the picture or plain rectangle (RawImage) on its object, with
// smooth edges; `radius` in canvas units, at most half the shorter side.
class RoundedCorners : public Component {
public:
    float radius = 24;

    static void describe(TypeBuilder<RoundedCorners>& t) { t.field("radius", &RoundedCorners::radius); }
};

// Registers RoundedCorners.
void registerGfxComponents(ComponentRegistry& registry);

}  // namespace velmora
