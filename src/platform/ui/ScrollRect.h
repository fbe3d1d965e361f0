#pragma once
// A scroll view: its own rectangle is the viewport, `content` the strip that moves under
// the pointer. It reports the start and the end of a drag to its bound actions.
//
// A page that scrolls as on a phone sets `elastic` and `inertia`: dragged past an end, the
// content follows ever more stiffly and springs back when let go; let go while moving, it
// glides on and slows down. The wheel scrolls it within its ends. Without them (the
// snapping carousels, which place themselves) it moves exactly as dragged.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

class RectTransform;

class ScrollRect : public Component {
public:
    RectTransform* content = nullptr;
    bool horizontal = true;
    bool vertical = false;
    bool clamped = false;  // keep the content inside the viewport while dragging
    bool elastic = false;
    bool inertia = false;
    // Above 0: let go, the content settles on the nearest multiple of this from its left
    // edge (a page of cards), one further in the direction it was flung.
    float pageWidth = 0;
    Bindings onBeginDrag;
    Bindings onEndDrag;

    // 0: content's left edge on the viewport's left edge; 1: right edges together.
    [[nodiscard]] float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float position);
    // 0: content's top edge on the viewport's top edge; 1: bottom edges together.
    [[nodiscard]] float verticalNormalizedPosition() const;

    void beginDrag();
    void dragBy(float dx, float dy);
    void endDrag();
    // A wheel or a key: moves the content by that much, kept within its ends.
    void scrollBy(float dx, float dy);
    [[nodiscard]] bool dragging() const { return dragging_; }
    // How far the content lies beyond its ends (canvas units; 0 inside them): negative
    // before the start (left, top), positive past the end.
    [[nodiscard]] Vec2 overshoot() const;
    [[nodiscard]] Vec2 velocity() const { return velocity_; }
    // With pages: the page the content shows or settles on, from 0.
    [[nodiscard]] int page() const;
    [[nodiscard]] int pageCount() const;

    static void describe(TypeBuilder<ScrollRect>& t);

protected:
    void onFrame() override;

private:
    [[nodiscard]] RectTransform& viewport() const;
    void move(Vec2 by);
    void settleOnPage(float dt);
    int targetPage_ = -1;  // with pages: where a release settles
    bool dragging_ = false;
    Vec2 velocity_;  // canvas units a second, the content's
    Vec2 dragged_;   // moved by the pointer since the last frame
};

}  // namespace velmora
