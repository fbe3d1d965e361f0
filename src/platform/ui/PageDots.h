#pragma once
// A row of dots under a paged scroll view: its children, one a page, the current page's
// dot in `activeColor` and the others in `color` (their RawImage).
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

class ScrollRect;

class PageDots : public Component {
public:
    ScrollRect* scroll = nullptr;
    Color color{0.11f, 0.122f, 0.153f, 0.25f};
    Color activeColor{0.949f, 0.722f, 0.294f, 1};

    static void describe(TypeBuilder<PageDots>& t);

protected:
    void onEnable() override { onFrame(); }
    void onFrame() override;
};

}  // namespace velmora
