#pragma once
// Fades the picture or rectangle (RawImage) on its object from the alpha `from` to `to`
// over `seconds`, each time the object is shown: an overlay that covers a change for a
// moment and then lets the new page show through, whatever time it stays up.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class FadeOnEnable : public Component {
public:
    float from = 1;
    float to = 0;
    float seconds = 0.3f;

    static void describe(TypeBuilder<FadeOnEnable>& t);

protected:
    void onEnable() override;
    void onFrame() override;

private:
    void apply();
    double elapsed_ = 0;
};

}  // namespace velmora
