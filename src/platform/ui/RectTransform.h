#pragma once
// A UI rectangle: anchors inside the parent's rectangle, a pivot, an anchored position
// and a size delta. Canvas space has its origin at the bottom left, x to the right and
// y up, in design units (1080 x 1920 on a phone-sized canvas).
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    [[nodiscard]] bool contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    [[nodiscard]] Rect intersect(const Rect& o) const;
};

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};

    // The rectangle in canvas space, from the parents' rectangles.
    [[nodiscard]] Rect worldRect() const;
    // The pivot's position in canvas space.
    [[nodiscard]] Vec2 worldPosition() const;
    // The nearest RectTransform above this object, if any. Read every frame by the strips
    // and hit tests, so it is looked up again only after a component was attached.
    [[nodiscard]] RectTransform* parentRect() const;

    static void describe(TypeBuilder<RectTransform>& t);

private:
    mutable RectTransform* parentRect_ = nullptr;
    mutable std::uint64_t parentRectAt_ = 0;  // the scene's attachments when it was looked up; 0: never
};

}  // namespace velmora
