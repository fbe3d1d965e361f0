/*
 * Each frame picks a clock, finds the two keys around that time and writes the blended values to
 * the object's transform and its material's alpha. The key lists are checked once at enabling; the
 * per-frame code relies on at least one time, strictly rising times and lists of matching length.
 */
#include "platform/anim/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Render.h"

namespace velmora {

namespace {

// Where `t` falls among the key times: the key before it and the eased share of the way to
// the next one.
struct Between {
    std::size_t from = 0, to = 0;
    float share = 0;
};

// Times before the first key or after the last hold that key. With times 0, 2, 4 and t = 2.5, the
// keys are 1 and 2, s is 0.25 and the eased share is 0.15625.
Between between(const std::vector<float>& times, float t) {
    if (t <= times.front()) return {0, 0, 0};
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (t < times[i]) {
            const float s = (t - times[i - 1]) / (times[i] - times[i - 1]);
            return {i - 1, i, s * s * (3 - 2 * s)};
        }
    }
    return {times.size() - 1, times.size() - 1, 0};
}

template <class T>
T along(const std::vector<T>& keys, const Between& b) {
    return keys[b.from] + (keys[b.to] - keys[b.from]) * b.share;
}

}  // namespace

void KeyframeAnimation::check() const {
    if (times.empty()) throw Error(object().path() + ": a keyframe animation needs at least one key time");
    // Equal neighbours are refused as well, since between() divides by the gap between two times.
    if (!std::is_sorted(times.begin(), times.end()) || std::adjacent_find(times.begin(), times.end()) != times.end()) {
        throw Error(object().path() + ": key times must rise");
    }
    for (const std::size_t n : {positions.size(), rotations.size(), scales.size(), opacities.size()}) {
        if (n != 0 && n != times.size()) {
            throw Error(object().path() + ": each list of keys holds one entry per key time (" +
                        std::to_string(times.size()) + "), not " + std::to_string(n));
        }
    }
}

void KeyframeAnimation::apply(double seconds) {
    auto t = static_cast<float>(seconds);
    // A last key at 0 leaves nothing to loop over, and fmod by zero would give NaN.
    if (loop && times.back() > 0) t = std::fmod(t, times.back());
    const Between b = between(times, t);
    Transform& transform = object().transform;
    // Spin uses the unwrapped seconds, so the turn carries on smoothly when the keys loop.
    const Vec3 euler = (rotations.empty() ? Vec3{} : along(rotations, b)) + spin * static_cast<float>(seconds);
    if (!rotations.empty() || !(spin == Vec3{})) transform.localRotation = Quat::euler(euler);
    if (!scales.empty()) transform.localScale = along(scales, b);
    if (!positions.empty()) {
        // Uses the rotation and scale set just above, so it must come after them. With pivot (1,
        // 0, 0), scale 2, no rotation and position key 0, the object moves to x = -1, and the
        // pivot lands at -1 + 2 = 1, where it was.
        transform.localPosition =
            along(positions, b) + pivot - transform.localRotation.rotate(pivot * transform.localScale);
    }
    if (!opacities.empty()) {
        if (Renderer* renderer = object().get<Renderer>()) {
            Material& m = renderer->material();
            Color c = m.mainColor();
            c.a = std::clamp(along(opacities, b), 0.0f, 1.0f);
            m.setMainColor(c);
        }
    }
}

void KeyframeAnimation::onEnable() {
    enabledAt_ = engine().time();
    check();
}

void KeyframeAnimation::onFrame() {
    if (const auto* controller = object().get<AnimationController>()) {
        // A disabled controller stops the animation altogether; it doesn't fall back to its own
        // clock.
        if (controller->enabled()) apply(controller->playTime());
        return;
    }
    apply(engine().time() - enabledAt_);
}

void KeyframeAnimation::describe(TypeBuilder<KeyframeAnimation>& t) {
    t.field("times", &KeyframeAnimation::times)
        .field("positions", &KeyframeAnimation::positions)
        .field("rotations", &KeyframeAnimation::rotations)
        .field("scales", &KeyframeAnimation::scales)
        .field("opacities", &KeyframeAnimation::opacities)
        .field("spin", &KeyframeAnimation::spin)
        .field("pivot", &KeyframeAnimation::pivot)
        .field("loop", &KeyframeAnimation::loop);
}

}  // namespace velmora
