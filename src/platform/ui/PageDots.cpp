/*
 * Matches each child's position in the child list against the page the scroll view reports, and
 * tints its RawImage accordingly.
 */
#include "platform/ui/PageDots.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"

namespace velmora {

void PageDots::onFrame() {
    const int page = need(scroll, "PageDots.scroll").page();
    int index = 0;
    for (const auto& dot : object().children()) {
        if (auto* image = dot->get<RawImage>()) image->color = index == page ? activeColor : color;
        // A child without a RawImage still counts, so later dots keep their page number.
        ++index;
    }
}

void PageDots::describe(TypeBuilder<PageDots>& t) {
    t.field("scroll", &PageDots::scroll).field("color", &PageDots::color).field("activeColor", &PageDots::activeColor);
}

}  // namespace velmora
