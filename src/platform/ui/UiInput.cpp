/*
 * Turns pointer, wheel and key events into button presses, scroll drags and text edits, using the
 * regions and caret stops of the drawn frame. pointerDown() keeps the region it hit; pointerMove()
 * then extends a text selection or, past a threshold, drags the scroll view; pointerUp() ends
 * either one, or presses the button if the release is on the same target. Typing and editing keys
 * go to the focused field, and only while editable() finds it active.
 */
#include "platform/ui/UiInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// A field drawn without stops counts as having no layout, so code that gets a layout may call
// stops.back().
const FieldLayout* layoutOf(const Drawn& drawn, const InputField* field) {
    const auto it = drawn.fields.find(field);
    return it == drawn.fields.end() || it->second.stops.empty() ? nullptr : &it->second;
}

// The caret position nearest the point on the nearest line (or on `line`, when given).
std::size_t nearestOffset(const FieldLayout& layout, Vec2 point, std::optional<int> line = std::nullopt) {
    if (!line) {
        float best = std::numeric_limits<float>::max();
        for (const CaretStop& s : layout.stops) {
            // A stop marks the caret's foot, so the distance is taken to the line's middle: with a
            // foot at 100 and a line height of 40, that is 120. The 0.01 margin below lets the
            // earlier line win a near tie.
            const float distance = std::abs(point.y - (s.at.y + layout.lineHeight / 2));
            if (distance < best - 0.01f) {
                best = distance;
                line = s.line;
            }
        }
    }
    const CaretStop* nearest = nullptr;
    for (const CaretStop& s : layout.stops) {
        if (s.line != *line) continue;
        if (nearest == nullptr || std::abs(s.at.x - point.x) < std::abs(nearest->at.x - point.x)) nearest = &s;
    }
    return nearest ? nearest->offset : layout.stops.back().offset;
}

const CaretStop& stopAt(const FieldLayout& layout, std::size_t offset) {
    for (const CaretStop& s : layout.stops) {
        // Stops are in text order, so this is the first one not before the offset. An offset past
        // them all gets the last stop.
        if (s.offset >= offset) return s;
    }
    return layout.stops.back();
}

}  // namespace

const HitRegion* UiInput::topmost(const std::vector<HitRegion>& regions, Vec2 point) {
    // Regions are stored bottom-most first, so the walk runs backwards. The result points into the
    // vector and lasts only as long as its elements stay in place.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        if (it->contains(point)) return &*it;
    }
    return nullptr;
}

InputField* UiInput::editable() const {
    return focused_ != nullptr && focused_->isActiveAndEnabled() ? focused_ : nullptr;
}

void UiInput::focus(InputField* field) {
    // The field losing the focus drops its unfinished composition; focusing the same field again
    // keeps it.
    if (focused_ != nullptr && focused_ != field) focused_->composition.clear();
    focused_ = field;
}

void UiInput::pointerDown(Vec2 point, const Drawn& drawn, bool extend) {
    const HitRegion* hit = topmost(drawn.regions, point);
    // A copy, because the press can outlast the frame whose regions were passed in.
    down_ = hit ? *hit : HitRegion{};
    isDown_ = hit != nullptr;
    dragging_ = selecting_ = false;
    start_ = last_ = point;
    if (hit == nullptr || hit->kind != HitRegion::Kind::InputField) return;
    auto* field = hit->target->get<InputField>();
    if (field == nullptr) return;
    // Read before focus() changes it: extending makes sense only from a caret the user already had
    // in this field.
    const bool wasFocused = field == focused_;
    focus(field);
    if (const FieldLayout* layout = layoutOf(drawn, field)) {
        field->moveTo(nearestOffset(*layout, point), extend && wasFocused);
    } else {
        field->focusAtEnd();
    }
    selecting_ = true;
}

void UiInput::pointerMove(Vec2 point, const Drawn& drawn) {
    if (!isDown_) return;
    if (selecting_) {
        if (InputField* field = editable()) {
            if (const FieldLayout* layout = layoutOf(drawn, field)) field->moveTo(nearestOffset(*layout, point), true);
        }
        return;
    }
    if (down_.scroll == nullptr) return;
    if (!dragging_) {
        // Until the threshold is passed last_ stays at the press point, so the first dragBy()
        // carries the whole distance moved since the press.
        if (std::hypot(point.x - start_.x, point.y - start_.y) < kDragThreshold) return;
        dragging_ = true;
        down_.scroll->object().engine().guard("ScrollRect.beginDrag", [&] { down_.scroll->beginDrag(); });
    }
    const Vec2 delta = point - last_;
    last_ = point;
    down_.scroll->object().engine().guard("ScrollRect.dragBy", [&] { down_.scroll->dragBy(delta.x, delta.y); });
}

void UiInput::wheel(Vec2 point, float notches, const Drawn& drawn) {
    const HitRegion* hit = topmost(drawn.regions, point);
    if (hit == nullptr || hit->scroll == nullptr) return;
    constexpr float kLine = 90;  // canvas units a notch: two or three lines of text
    ScrollRect* scroll = hit->scroll;
    // Up brings the page's start into view: the content goes down.
    scroll->object().engine().guard("ScrollRect.scrollBy", [&] {
        if (scroll->vertical) {
            scroll->scrollBy(0, -notches * kLine);
        } else {
            scroll->scrollBy(notches * kLine, 0);
        }
    });
}

void UiInput::pointerUp(Vec2 point, const Drawn& drawn, Engine& engine) {
    // The press hit no region, so releasing it just takes the focus away.
    if (!isDown_) {
        unfocus();
        return;
    }
    // The release point counts as a last move. It can itself pass the threshold, so a quick swipe
    // without moves in between ends as a drag, not as a press.
    pointerMove(point, drawn);
    isDown_ = false;
    // The press is copied and cleared before endDrag() or press() runs, so whatever they call
    // finds no press in progress.
    const HitRegion began = down_;
    down_ = HitRegion{};
    if (selecting_) {
        selecting_ = false;
        return;
    }
    if (dragging_) {
        dragging_ = false;
        engine.guard("ScrollRect.endDrag", [&] { began.scroll->endDrag(); });
        engine.settle();
        return;
    }
    unfocus();
    const HitRegion* hit = topmost(drawn.regions, point);
    const bool same = hit != nullptr && hit->kind == began.kind && hit->target == began.target;
    if (!same || began.kind != HitRegion::Kind::Button) return;
    // The region shows the button as it was drawn; press() checks its present state again.
    if (auto* button = began.target->get<Button>()) button->press();
    engine.settle();
}

void UiInput::focusNext(const std::vector<HitRegion>& regions) {
    std::vector<InputField*> fields;
    for (const HitRegion& r : regions) {
        if (r.kind != HitRegion::Kind::InputField) continue;
        auto* field = r.target->get<InputField>();
        // Several regions can belong to one field, and a repeated entry would make the step to the
        // next field stay on the same one.
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
    if (fields.empty()) return;
    const auto at = std::find(fields.begin(), fields.end(), focused_);
    // The order is that of drawing, and it wraps: of A, B and C, C leads to A, and so does having
    // no focused field.
    focus(at == fields.end() || at + 1 == fields.end() ? fields.front() : *(at + 1));
    focused_->focusAtEnd();
}

void UiInput::type(std::string_view utf8) {
    if (InputField* field = editable()) {
        // Text that arrives replaces what was being composed, which would otherwise still be shown
        // beside it.
        field->composition.clear();
        field->insert(utf8);
    }
}

void UiInput::compose(std::string_view utf8) {
    if (InputField* field = editable()) field->composition = utf8;
}

void UiInput::edit(EditKey key, bool extend, bool byWord, const Drawn& drawn) {
    InputField* field = editable();
    if (field == nullptr) return;
    // May be null. The two lambdas below use it unchecked, so they are called only after the
    // switch has tested it.
    const FieldLayout* layout = layoutOf(drawn, field);
    // Home and End go to the drawn line's ends; Up and Down to the nearest place on the
    // line above or below, and past the first or last line to the text's ends.
    auto onLine = [&](int direction) {
        const CaretStop& here = stopAt(*layout, field->caret);
        const int line = here.line + direction;
        const int last = layout->stops.back().line;
        if (line < 0) return std::size_t{0};
        if (line > last) return field->text.size();
        return nearestOffset(*layout, here.at, line);
    };
    auto lineEnd = [&](bool end) {
        const int line = stopAt(*layout, field->caret).line;
        // The search starts from the opposite end of the text so that the line's stops replace it:
        // for stops from 4 to 9, End gives 9 and Home gives 4.
        std::size_t found = end ? 0 : field->text.size();
        for (const CaretStop& s : layout->stops) {
            if (s.line == line) found = end ? std::max(found, s.offset) : std::min(found, s.offset);
        }
        return found;
    };
    switch (key) {
        case EditKey::Left:
            return field->moveLeft(extend, byWord);
        case EditKey::Right:
            return field->moveRight(extend, byWord);
        case EditKey::Up:
        case EditKey::Down:
            if (!field->multiline || layout == nullptr) {
                return field->moveTo(key == EditKey::Up ? 0 : field->text.size(), extend);
            }
            return field->moveTo(onLine(key == EditKey::Up ? -1 : 1), extend);
        case EditKey::Home:
        case EditKey::End:
            if (byWord || layout == nullptr)
                return field->moveTo(key == EditKey::Home ? 0 : field->text.size(), extend);
            return field->moveTo(lineEnd(key == EditKey::End), extend);
        case EditKey::Backspace:
            return field->backspace();
        case EditKey::Delete:
            return field->deleteForward();
        case EditKey::SelectAll:
            return field->selectAll();
    }
}

std::string UiInput::copy() const {
    const InputField* field = editable();
    return field ? field->selectedText() : std::string();
}

std::string UiInput::cut() {
    InputField* field = editable();
    return field ? field->cut() : std::string();
}

void UiInput::unfocus() { focus(nullptr); }

void UiInput::reset() {
    down_ = HitRegion{};
    isDown_ = dragging_ = selecting_ = false;
    // Set directly rather than through focus(), so the old field is not touched here and may
    // already be gone.
    focused_ = nullptr;
}

}  // namespace velmora
