#pragma once
// A scroll view: its own rectangle is the viewport, `content` the strip that moves under
// the pointer. It reports the start and the end of a drag to its bound actions.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class RectTransform;

class ScrollRect : public Component {
public:
    RectTransform* content = nullptr;
    bool horizontal = true;
    bool vertical = false;
    bool clamped = false;  // keep the content inside the viewport while dragging
    Bindings onBeginDrag;
    Bindings onEndDrag;

    // 0: content's left edge on the viewport's left edge; 1: right edges together.
    [[nodiscard]] float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float position);

    void beginDrag();
    void dragBy(float dx, float dy);
    void endDrag();
    [[nodiscard]] bool dragging() const { return dragging_; }

    static void describe(TypeBuilder<ScrollRect>& t);

private:
    [[nodiscard]] RectTransform& viewport() const;
    bool dragging_ = false;
};

}  // namespace velmora
