#pragma once
// What a drawn frame leaves for input to act on: where each thing that takes the pointer
// lies, and where the caret places of each drawn input field are (framebuffer pixels,
// origin bottom left). The drawing records them; UiInput hit-tests them.
#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

class SceneObject;
class InputField;
class ScrollRect;

// Where something that takes the pointer was drawn, bottom-most first.
struct HitRegion {
    enum class Kind { Button, InputField, Blocker };
    Kind kind = Kind::Blocker;
    SceneObject* target = nullptr;  // the button or input field; a picture inside one counts as it
    ScrollRect* scroll = nullptr;   // the scroll view it lies in, if any
    std::array<Vec2, 4> corners;    // in order around the quad
    Rect clip;                      // the scroll views' clipping
    [[nodiscard]] bool contains(Vec2 point) const;
};

// Where a caret position of a drawn input field lies: its byte offset into the text, the
// line it is on, and the caret's foot (left edge, bottom).
struct CaretStop {
    std::size_t offset = 0;
    int line = 0;
    Vec2 at;
};
// Every caret position of one drawn field, in text order.
struct FieldLayout {
    std::vector<CaretStop> stops;
    float lineHeight = 0;
};
using FieldLayouts = std::unordered_map<const InputField*, FieldLayout>;

// What the drawing showed, for input to act on.
struct Drawn {
    const std::vector<HitRegion>& regions;
    const FieldLayouts& fields;
};

}  // namespace velmora
