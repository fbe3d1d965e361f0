#include "shell/SnappingStrip.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

namespace {

// Beyond this many world units from the marker a button goes one lap round.
constexpr float kWrapBound = 1200;

RectTransform& rectOf(const Button* button) {
    const Button& b = need(button, "bttn entry");
    // Runs every frame: the object's path is put together only when something is missing.
    RectTransform* rect = b.object().get<RectTransform>();
    if (rect == nullptr) throw Error(b.object().path() + " has no RectTransform");
    return *rect;
}

}  // namespace

void SnappingStrip::onStart() {
    bttnLength = static_cast<int>(bttn.size());
    distance.assign(bttn.size(), 0.0f);
    distReposition.assign(bttn.size(), 0.0f);
    const float spacing =
        rectOf(at(bttn, 1, "bttn")).anchoredPosition.x - rectOf(at(bttn, 0, "bttn")).anchoredPosition.x;
    bttnDistance = static_cast<int>(std::abs(spacing));
}

void SnappingStrip::onFrame() {
    const float marker = need(center, "center").worldPosition().x;
    const auto lap = static_cast<float>(bttnDistance * bttnLength);
    for (std::size_t i = 0; i < bttn.size(); ++i) {
        RectTransform& button = rectOf(bttn[i]);
        float& offset = at(distReposition, static_cast<long long>(i), "distReposition");
        offset = marker - button.worldPosition().x;
        at(distance, static_cast<long long>(i), "distance") = std::abs(offset);
        if (offset > kWrapBound) {
            button.anchoredPosition.x += lap;
        } else if (offset < -kWrapBound) {
            button.anchoredPosition.x -= lap;
        }
    }
    const float nearest = distance.empty() ? 0.0f : *std::min_element(distance.begin(), distance.end());
    for (std::size_t i = 0; i < distance.size(); ++i) {
        if (distance[i] == nearest) minButtonNum = static_cast<int>(i);  // a tie goes to the higher index
    }
    if (!dragging) LerpToBttn(-rectOf(at(bttn, minButtonNum, "bttn")).anchoredPosition.x);
}

void SnappingStrip::LerpToBttn(float position) {
    const float t = std::clamp(static_cast<float>(engine().deltaTime() * 5.0), 0.0f, 1.0f);
    RectTransform& strip = need(panel, "panel");
    const float x = strip.anchoredPosition.x;
    // A whole step lands exactly, whatever the rounding of the gap.
    strip.anchoredPosition.x = t >= 1.0f ? position : x + (position - x) * t;
    // Still gliding by more than a hundredth of a unit: the window keeps drawing.
    if (std::abs(strip.anchoredPosition.x - x) > 0.01f) engine().markActive();
    afterGlideStep();
}

void SnappingStrip::EndDrag() {
    dragging = false;
    released();
}

}  // namespace velmora
