#pragma once
// Pointer and keyboard input on what the last frame drew (points in framebuffer pixels):
//   a press and release on the same button presses it (Button::press; it takes it only
//   when interactable and visible); the top-most thing under the pointer decides, so a
//   panel over a button shields it;
//   moving more than a few pixels while down over a scroll view drags it instead: its
//   content follows the pointer (beginDrag, dragBy, endDrag);
//   a click on an input field focuses it; typing, paste and backspace then edit it; a
//   click elsewhere ends the focus; Tab moves it to the next field.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/gfx/SceneRenderer.h"

namespace velmora {

class Engine;
class SceneObject;
class InputField;
class ScrollRect;

class UiInput {
public:
    // Pointer travel, in framebuffer pixels, after which a press becomes a drag.
    static constexpr float kDragThreshold = 12;

    void pointerDown(Vec2 point, const std::vector<HitRegion>& regions);
    void pointerMove(Vec2 point);
    // Returns the target row released on, if the press began and ended on one.
    std::optional<int> pointerUp(Vec2 point, const std::vector<HitRegion>& regions, Engine& engine);
    // Tab: the focus moves to the next input field drawn, round to the first.
    void focusNext(const std::vector<HitRegion>& regions);
    void type(std::string_view utf8);
    void backspace();
    void unfocus() { focused_ = nullptr; }
    // Forgets everything that points into the scene (it is being replaced).
    void reset();

    [[nodiscard]] const SceneObject* pressed() const { return dragging_ ? nullptr : down_.target; }
    [[nodiscard]] InputField* focused() const { return focused_; }

private:
    static const HitRegion* topmost(const std::vector<HitRegion>& regions, Vec2 point);

    HitRegion down_;  // what was under the pointer when it went down
    bool isDown_ = false;
    bool dragging_ = false;
    Vec2 start_, last_;
    InputField* focused_ = nullptr;
};

}  // namespace velmora
