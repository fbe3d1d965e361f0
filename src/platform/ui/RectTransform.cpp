/*
 * Turns anchors, pivot, position and size delta into a rectangle in canvas space. worldRect()
 * works recursively, resolving the nearest RectTransform above through parentRect() and placing
 * this one inside it, so a change to a parent shows in its descendants at the next call. Only the
 * parent lookup is cached, not the rectangles.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace velmora {

Rect Rect::intersect(const Rect& o) const {
    const float left = std::max(x, o.x);
    const float bottom = std::max(y, o.y);
    const float right = std::min(x + width, o.x + o.width);
    const float top = std::min(y + height, o.y + o.height);
    // Rectangles that do not meet give a size of 0, never a negative one, and such a rectangle
    // contains no point.
    return {left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom)};
}

RectTransform* RectTransform::parentRect() const {
    const std::uint64_t attachments = object().scene().attachments();
    // The stamp, not the pointer, tells whether the lookup is current, so finding no parent is
    // remembered too.
    if (parentRectAt_ == attachments) return parentRect_;
    parentRect_ = nullptr;
    for (SceneObject* p = object().parent(); p != nullptr && parentRect_ == nullptr; p = p->parent()) {
        parentRect_ = p->get<RectTransform>();
    }
    parentRectAt_ = attachments;
    return parentRect_;
}

Rect RectTransform::worldRect() const {
    const RectTransform* parent = parentRect();
    const Rect outer = parent ? parent->worldRect() : Rect{};
    const float minX = outer.x + anchorMin.x * outer.width;
    const float minY = outer.y + anchorMin.y * outer.height;
    const float maxX = outer.x + anchorMax.x * outer.width;
    const float maxY = outer.y + anchorMax.y * outer.height;
    const float width = (maxX - minX) + sizeDelta.x;
    const float height = (maxY - minY) + sizeDelta.y;
    // In a parent 1000 wide at x 0, with anchors 0 and 1, size delta -100 and pivot 0.5, the width
    // is 900, the pivot lies at 500 and the left edge at 50.
    const float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
    const float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
    return {pivotX - pivot.x * width, pivotY - pivot.y * height, width, height};
}

Vec2 RectTransform::worldPosition() const {
    const Rect r = worldRect();
    return {r.x + pivot.x * r.width, r.y + pivot.y * r.height};
}

void RectTransform::describe(TypeBuilder<RectTransform>& t) {
    t.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("position", &RectTransform::anchoredPosition)
        .field("size", &RectTransform::sizeDelta);
}

}  // namespace velmora
