#pragma once
// One quarter piece of the coaster: it throws every rigid body within reach away from
// itself, itself included, and can be stopped dead again.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class CoasterExplosion : public Component {
public:
    float radius = 1.0f;  // of the sphere searched for bodies and of the force
    float power = 100.0f;

    void StartExplode();
    // Stops this piece's own body: no speed, no spin.
    void ClearExplode();

    static void describe(TypeBuilder<CoasterExplosion>& t);

protected:
    // A piece also bursts by itself when it first runs.
    void onStart() override { StartExplode(); }
};

}  // namespace velmora
