/*
 * Restarts the fade on each enable and recomputes the alpha from the elapsed time on every frame.
 */
#include "platform/ui/FadeOnEnable.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Widgets.h"

namespace velmora {

void FadeOnEnable::onEnable() {
    elapsed_ = 0;
    apply();
}

void FadeOnEnable::onFrame() {
    elapsed_ += engine().deltaTime();
    apply();
}

void FadeOnEnable::apply() {
    RawImage& image = need(object().get<RawImage>(), object().path() + " RawImage");
    // Zero or negative `seconds` jumps straight to `to`, without a division by zero.
    const auto t = static_cast<float>(std::clamp(seconds > 0 ? elapsed_ / seconds : 1.0, 0.0, 1.0));
    // Eases both ends: t = 0.25 gives 0.15625.
    const float eased = t * t * (3 - 2 * t);
    image.color.a = from + (to - from) * eased;
}

void FadeOnEnable::describe(TypeBuilder<FadeOnEnable>& t) {
    t.field("from", &FadeOnEnable::from).field("to", &FadeOnEnable::to).field("seconds", &FadeOnEnable::seconds);
}

}  // namespace velmora
