#pragma once
// A page laid out by content height: the active children stand one under the other from
// the top, `spacing` apart, each as tall as it is except that a child with a Text (and no
// other widget) is as tall as its text wrapped to the child's width. The object itself
// becomes as tall as its children plus the padding, so that a scroll view holding it knows
// how far it can go. Only the drawing can measure text, so it runs `layout` before it
// draws the page.
#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class Text;

class StackLayout : public Component {
public:
    float spacing = 24;
    float paddingTop = 0;
    float paddingBottom = 0;

    // The height of `text` wrapped to `width`, in canvas units.
    using MeasureText = std::function<float(const Text& text, float width)>;
    void layout(const MeasureText& measure);

    static void describe(TypeBuilder<StackLayout>& t);
};

}  // namespace velmora
