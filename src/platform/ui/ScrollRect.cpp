#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

RectTransform& ScrollRect::viewport() const {
    return need(object().get<RectTransform>(), object().path() + " RectTransform");
}

float ScrollRect::horizontalNormalizedPosition() const {
    const Rect view = viewport().worldRect();
    const Rect strip = need(content, "ScrollRect.content").worldRect();
    const float range = strip.width - view.width;
    if (range <= 0) return 0;
    return (view.x - strip.x) / range;
}

void ScrollRect::setHorizontalNormalizedPosition(float position) {
    RectTransform& strip = need(content, "ScrollRect.content");
    const Rect view = viewport().worldRect();
    const Rect r = strip.worldRect();
    const float range = std::max(0.0f, r.width - view.width);
    const float wantedLeft = view.x - position * range;
    strip.anchoredPosition.x += wantedLeft - r.x;
}

void ScrollRect::beginDrag() {
    dragging_ = true;
    invoke(engine(), onBeginDrag);
}

void ScrollRect::dragBy(float dx, float dy) {
    RectTransform& strip = need(content, "ScrollRect.content");
    if (horizontal) strip.anchoredPosition.x += dx;
    if (vertical) strip.anchoredPosition.y += dy;
    if (clamped && horizontal) setHorizontalNormalizedPosition(std::clamp(horizontalNormalizedPosition(), 0.0f, 1.0f));
}

void ScrollRect::endDrag() {
    dragging_ = false;
    invoke(engine(), onEndDrag);
}

void ScrollRect::describe(TypeBuilder<ScrollRect>& t) {
    t.field("content", &ScrollRect::content)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("clamped", &ScrollRect::clamped)
        .field("onBeginDrag", &ScrollRect::onBeginDrag)
        .field("onEndDrag", &ScrollRect::onEndDrag);
}

}  // namespace velmora
