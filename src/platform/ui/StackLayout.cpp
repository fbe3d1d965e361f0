#include "platform/ui/StackLayout.h"

#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// A paragraph or a heading: text and nothing that draws or takes presses of its own.
const Text* paragraph(const SceneObject& o) {
    const Text* text = o.get<Text>();
    if (text == nullptr || o.get<RawImage>() != nullptr || o.get<Button>() != nullptr ||
        o.get<InputField>() != nullptr) {
        return nullptr;
    }
    return text;
}

}  // namespace

void StackLayout::layout(const MeasureText& measure) {
    RectTransform& self = need(object().get<RectTransform>(), object().path() + " RectTransform");
    float cursor = paddingTop;
    bool first = true;
    for (const auto& child : object().children()) {
        if (!child->activeSelf()) continue;
        auto* rect = child->get<RectTransform>();
        if (rect == nullptr) continue;
        // Each child hangs from the top edge by its own top.
        rect->anchorMin.y = rect->anchorMax.y = 1;
        rect->pivot.y = 1;
        if (const Text* text = paragraph(*child)) {
            // An empty paragraph (an article without a sub-heading) takes no room.
            rect->sizeDelta.y = text->text.empty() ? 0 : measure(*text, rect->worldRect().width);
        }
        if (rect->sizeDelta.y <= 0) continue;
        if (!first) cursor += spacing;
        first = false;
        rect->anchoredPosition.y = -cursor;
        cursor += rect->sizeDelta.y;
    }
    // The page's own height: from its top, whatever its anchors.
    const float grows = cursor + paddingBottom - self.worldRect().height;
    self.sizeDelta.y += grows;
    self.anchoredPosition.y -= grows * (1 - self.pivot.y);
}

void StackLayout::describe(TypeBuilder<StackLayout>& t) {
    t.field("spacing", &StackLayout::spacing)
        .field("paddingTop", &StackLayout::paddingTop)
        .field("paddingBottom", &StackLayout::paddingBottom);
}

}  // namespace velmora
