/*
 * Turns pointer and key events into button presses, scroll drags and input-field focus by testing
 * points against the hit regions passed in. pointerDown keeps a copy of the region it hits,
 * pointerMove may turn that press into a drag of the region's scroll view, and pointerUp ends the
 * drag or compares the region under the release with the kept one. That copy and the focused field
 * hold raw pointers into the scene, so reset has to run when the scene is replaced.
 */
#include "platform/gfx/UiInput.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"

namespace velmora {

// Searches from the back: regions are added in drawing order, so the last one that contains the
// point lies on top.
const HitRegion* UiInput::topmost(const std::vector<HitRegion>& regions, Vec2 point) {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        if (it->contains(point)) return &*it;
    }
    return nullptr;
}

void UiInput::pointerDown(Vec2 point, const std::vector<HitRegion>& regions) {
    const HitRegion* hit = topmost(regions, point);
    down_ = hit ? *hit : HitRegion{};
    isDown_ = hit != nullptr;
    dragging_ = false;
    start_ = last_ = point;
}

void UiInput::pointerMove(Vec2 point) {
    if (!isDown_ || down_.scroll == nullptr) return;
    if (!dragging_) {
        if (std::hypot(point.x - start_.x, point.y - start_.y) < kDragThreshold) return;
        dragging_ = true;
        down_.scroll->object().engine().guard("ScrollRect.beginDrag", [&] { down_.scroll->beginDrag(); });
    }
    // Moves below the threshold leave last_ at the press point, so the first drag step makes up
    // the whole travel: pressed at x 0 and dragged at 15, the content moves 15.
    const Vec2 delta = point - last_;
    last_ = point;
    down_.scroll->object().engine().guard("ScrollRect.dragBy", [&] { down_.scroll->dragBy(delta.x, delta.y); });
}

std::optional<int> UiInput::pointerUp(Vec2 point, const std::vector<HitRegion>& regions, Engine& engine) {
    if (!isDown_) {
        focused_ = nullptr;
        return std::nullopt;
    }
    // The release counts as a move too, so one that lands 12 pixels away with no move between ends
    // a drag instead of pressing.
    pointerMove(point);
    isDown_ = false;
    const HitRegion began = down_;
    down_ = HitRegion{};
    if (dragging_) {
        dragging_ = false;
        engine.guard("ScrollRect.endDrag", [&] { began.scroll->endDrag(); });
        engine.settle();
        return std::nullopt;
    }
    const HitRegion* hit = topmost(regions, point);
    const bool same = hit != nullptr && hit->kind == began.kind && hit->target == began.target && hit->row == began.row;
    // A finished drag has returned above and keeps the focus; from here only a click on a field
    // sets it again.
    focused_ = nullptr;
    if (!same) return std::nullopt;
    switch (began.kind) {
        case HitRegion::Kind::Button:
            if (auto* button = began.target->get<Button>()) button->press();
            engine.settle();
            return std::nullopt;
        case HitRegion::Kind::InputField:
            focused_ = began.target->get<InputField>();
            return std::nullopt;
        case HitRegion::Kind::TargetRow:
            return began.row;
        case HitRegion::Kind::Blocker:
            return std::nullopt;
    }
    return std::nullopt;
}

void UiInput::focusNext(const std::vector<HitRegion>& regions) {
    std::vector<InputField*> fields;
    for (const HitRegion& r : regions) {
        if (r.kind != HitRegion::Kind::InputField) continue;
        auto* field = r.target->get<InputField>();
        // The pictures inside a field add regions with the same target, so one field can turn up
        // several times.
        if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
    }
    if (fields.empty()) return;
    const auto at = std::find(fields.begin(), fields.end(), focused_);
    focused_ = at == fields.end() || at + 1 == fields.end() ? fields.front() : *(at + 1);
}

void UiInput::type(std::string_view utf8) {
    if (focused_ != nullptr && focused_->isActiveAndEnabled()) focused_->insert(utf8);
}

void UiInput::backspace() {
    if (focused_ != nullptr && focused_->isActiveAndEnabled()) focused_->backspace();
}

void UiInput::reset() {
    down_ = HitRegion{};
    isDown_ = dragging_ = false;
    focused_ = nullptr;
}

}  // namespace velmora
