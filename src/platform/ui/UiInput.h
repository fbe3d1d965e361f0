#pragma once
// Pointer and keyboard input on what the last frame drew (points in framebuffer pixels):
//   a press and release on the same button presses it (Button::press; it takes it only
//   when interactable and visible); the top-most thing under the pointer decides, so a
//   panel over a button shields it;
//   moving more than a few pixels while down over a scroll view drags it instead: its
//   content follows the pointer (beginDrag, dragBy, endDrag);
//   pressing on an input field focuses it and puts the caret at the pointer (with Shift
//   the selection grows to it); moving while down selects; a click elsewhere ends the
//   focus; Tab moves it to the next field;
//   the wheel scrolls the scroll view under the pointer;
//   typing, paste and the editing keys then edit the focused field; an input method's
//   text being composed shows at the caret until it is committed as typing.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/ui/HitRegion.h"

namespace velmora {

class Engine;
class SceneObject;
class InputField;
class ScrollRect;

enum class EditKey { Left, Right, Up, Down, Home, End, Backspace, Delete, SelectAll };

class UiInput {
public:
    // Pointer travel, in framebuffer pixels, after which a press becomes a drag.
    static constexpr float kDragThreshold = 12;

    // `extend`: Shift is held, so a press in the focused field grows its selection.
    void pointerDown(Vec2 point, const Drawn& drawn, bool extend = false);
    void pointerMove(Vec2 point, const Drawn& drawn);
    // The wheel over a scroll view: `notches` up (positive) or down scroll it by lines.
    void wheel(Vec2 point, float notches, const Drawn& drawn);
    void pointerUp(Vec2 point, const Drawn& drawn, Engine& engine);
    // Tab: the focus moves to the next input field drawn, round to the first.
    void focusNext(const std::vector<HitRegion>& regions);
    void type(std::string_view utf8);
    void compose(std::string_view utf8);
    // `extend`: Shift; `byWord`: Ctrl (left, right, and from the start or end of the text
    // for Home and End). Lines are the drawn lines.
    void edit(EditKey key, bool extend, bool byWord, const Drawn& drawn);
    // The focused field's selection, for the clipboard; cut also removes it.
    [[nodiscard]] std::string copy() const;
    std::string cut();
    void unfocus();
    // Forgets everything that points into the scene (it is being replaced).
    void reset();

    [[nodiscard]] const SceneObject* pressed() const { return dragging_ ? nullptr : down_.target; }
    [[nodiscard]] InputField* focused() const { return focused_; }

private:
    static const HitRegion* topmost(const std::vector<HitRegion>& regions, Vec2 point);
    [[nodiscard]] InputField* editable() const;
    void focus(InputField* field);

    HitRegion down_;  // what was under the pointer when it went down
    bool isDown_ = false;
    bool dragging_ = false;
    bool selecting_ = false;  // the press began in the focused field: moving selects
    Vec2 start_, last_;
    InputField* focused_ = nullptr;
};

}  // namespace velmora
