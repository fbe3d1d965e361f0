/*
 * Moves a content strip behind a viewport by changing the strip's anchored position. Pointer input
 * comes as beginDrag, dragBy and endDrag; onFrame then turns the dragged distance into a velocity,
 * or, after the release, settles on a page, glides or springs back. The position is not stored but
 * measured from the two world rectangles each time, so other code may move the content too. A
 * target page of -1 means that no settling is under way.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

namespace {

// A glide loses this share of its speed each second.
constexpr float kDecelerationPerSecond = 0.135f;
// A release past an end eases back within about this time.
constexpr float kSpringSeconds = 0.12f;

}  // namespace

RectTransform& ScrollRect::viewport() const {
    return need(object().get<RectTransform>(), object().path() + " RectTransform");
}

float ScrollRect::horizontalNormalizedPosition() const {
    const Rect view = viewport().worldRect();
    const Rect strip = need(content, "ScrollRect.content").worldRect();
    const float range = strip.width - view.width;
    // Content no wider than the viewport has nowhere to go; this also keeps the division below
    // from a zero range.
    if (range <= 0) return 0;
    return (view.x - strip.x) / range;
}

void ScrollRect::setHorizontalNormalizedPosition(float position) {
    RectTransform& strip = need(content, "ScrollRect.content");
    const Rect view = viewport().worldRect();
    const Rect r = strip.worldRect();
    const float range = std::max(0.0f, r.width - view.width);
    const float wantedLeft = view.x - position * range;
    // Shifts by the difference between wanted and present left edge, so the strip's anchors and
    // pivot do not matter. With the viewport at 0 and a range of 1000, position 0.25 wants the
    // left edge at -250.
    strip.anchoredPosition.x += wantedLeft - r.x;
}

float ScrollRect::verticalNormalizedPosition() const {
    const Rect view = viewport().worldRect();
    const Rect strip = need(content, "ScrollRect.content").worldRect();
    const float range = strip.height - view.height;
    if (range <= 0) return 0;
    return ((strip.y + strip.height) - (view.y + view.height)) / range;
}

Vec2 ScrollRect::overshoot() const {
    const Rect view = viewport().worldRect();
    const Rect strip = need(content, "ScrollRect.content").worldRect();
    // With a range of 1000, a position of -30 gives -30, 400 gives 0 and 1040 gives 40.
    auto beyond = [](float at, float range) { return at < 0 ? at : at > range ? at - range : 0.0f; };
    return {horizontal ? beyond(view.x - strip.x, std::max(0.0f, strip.width - view.width)) : 0,
            vertical
                ? beyond((strip.y + strip.height) - (view.y + view.height), std::max(0.0f, strip.height - view.height))
                : 0};
}

void ScrollRect::move(Vec2 by) {
    RectTransform& strip = need(content, "ScrollRect.content");
    if (horizontal) strip.anchoredPosition.x += by.x;
    if (vertical) strip.anchoredPosition.y += by.y;
}

void ScrollRect::beginDrag() {
    dragging_ = true;
    // Taking hold of the content cancels a settling page and any glide, which would otherwise pull
    // against the pointer.
    targetPage_ = -1;
    velocity_ = dragged_ = {};
    invoke(engine(), onBeginDrag);
}

void ScrollRect::dragBy(float dx, float dy) {
    Vec2 by{dx, dy};
    if (elastic) {
        // Past an end the content follows the pointer ever more stiffly.
        const Rect view = viewport().worldRect();
        const Vec2 out = overshoot();
        auto stiff = [](float delta, float beyond, float extent) {
            // Only movement further out is damped; dragging back towards the content runs at full
            // speed. In a viewport 1000 wide, 150 beyond the end halves the movement: 1 + 150 /
            // 150 = 2.
            const bool outward = (beyond < 0 && delta > 0) || (beyond > 0 && delta < 0);
            return outward ? delta / (1 + std::abs(beyond) / (extent * 0.15f)) : delta;
        };
        // Content moving right (dx > 0) goes further before the start, as does content
        // moving down (dy < 0) at the top.
        by.x = stiff(by.x, out.x, view.width);
        by.y = stiff(by.y, -out.y, view.height);
    }
    move(by);
    // Adds up the movement after damping, since several drags can arrive before onFrame turns the
    // sum into a velocity.
    dragged_ = dragged_ + by;
    if (clamped && horizontal) setHorizontalNormalizedPosition(std::clamp(horizontalNormalizedPosition(), 0.0f, 1.0f));
}

int ScrollRect::pageCount() const {
    if (pageWidth <= 0 || content == nullptr) return 1;
    const float range = content->worldRect().width - viewport().worldRect().width;
    // Counts a last, partly filled page as a page. The 0.01 forgives a sliver: with pages of 500,
    // a range of 1504 gives 3.008 - 0.01, rounded up to 3, so 4 pages and not 5.
    return 1 + std::max(0, static_cast<int>(std::ceil(range / pageWidth - 0.01f)));
}

int ScrollRect::page() const {
    // While settling, the goal is reported instead of the position, so a page indicator changes at
    // the release and does not flicker on the way.
    if (targetPage_ >= 0) return targetPage_;
    if (pageWidth <= 0 || content == nullptr) return 0;
    const float left = viewport().worldRect().x - content->worldRect().x;
    return std::clamp(static_cast<int>(std::lround(left / pageWidth)), 0, pageCount() - 1);
}

void ScrollRect::settleOnPage(float dt) {
    const float left = viewport().worldRect().x - content->worldRect().x;
    const float range = std::max(0.0f, content->worldRect().width - viewport().worldRect().width);
    // The last page may stop short of a full multiple: with a range of 1300 and pages of 500, page
    // 3 rests at 1300, not 1500.
    const float wanted = std::min(range, static_cast<float>(targetPage_) * pageWidth);
    // The exponential makes the easing independent of the frame rate: two short frames cover as
    // much as one of their combined length. At 0.016 s the share is about 0.125.
    const float share = 1 - std::exp(-dt / kSpringSeconds);
    // Easing alone would only approach the goal, so the last half unit is taken in one step, which
    // then ends the settling below.
    const float step = std::abs(wanted - left) < 0.5f ? wanted - left : (wanted - left) * share;
    move({-step, 0});
    if (std::abs(wanted - left - step) < 0.01f) targetPage_ = -1;
}

void ScrollRect::endDrag() {
    dragging_ = false;
    if (pageWidth > 0 && content != nullptr) {
        // A fling goes on to the next page; a slow release settles on the nearest.
        const float left = viewport().worldRect().x - content->worldRect().x;
        float at = left / pageWidth;
        // Content flung left has a negative velocity and goes on to the next page: from 1.3 to 2.
        // Flung right from 1.3 it goes back to 1.
        if (std::abs(velocity_.x) > 300) at = velocity_.x < 0 ? std::floor(at) + 1 : std::ceil(at) - 1;
        targetPage_ = std::clamp(static_cast<int>(std::lround(at)), 0, pageCount() - 1);
        // From here settleOnPage does the moving; a velocity left over would start a glide once
        // the page is reached.
        velocity_ = {};
    }
    if (!inertia) velocity_ = {};
    invoke(engine(), onEndDrag);
}

void ScrollRect::scrollBy(float dx, float dy) {
    if (content == nullptr) return;
    velocity_ = {};
    move({dx, dy});
    const Vec2 out = overshoot();
    // Takes back whatever went past an end. Moving right lowers the x overshoot, while y points up
    // and needs the opposite sign.
    move({out.x, -out.y});
}

void ScrollRect::onFrame() {
    if (content == nullptr) return;
    const auto dt = static_cast<float>(engine().deltaTime());
    // The velocity below divides by dt, so a frame without elapsed time is left out and its drag
    // kept for the next one.
    if (dt <= 0) return;
    if (dragging_) {
        engine().markActive();
        // The pointer's speed, smoothed over the last frames, is what a release carries on.
        velocity_ = velocity_ * 0.2f + dragged_ * (0.8f / dt);
        dragged_ = {};
        return;
    }
    if (targetPage_ >= 0) return settleOnPage(dt);
    if (!inertia && !elastic) return;
    const Vec2 out = overshoot();
    if (velocity_.x != 0 || velocity_.y != 0 || out.x != 0 || out.y != 0) engine().markActive();
    if (inertia && (velocity_.x != 0 || velocity_.y != 0)) {
        move(velocity_ * dt);
        // After a full second 0.135 of the speed is left, 1000 becoming 135, whatever the frame
        // rate.
        velocity_ = velocity_ * std::pow(kDecelerationPerSecond, dt);
        if (std::hypot(velocity_.x, velocity_.y) < 1) velocity_ = {};
    }
    if (elastic && (out.x != 0 || out.y != 0)) {
        // Past an end: the glide stops and the content eases back to the end.
        velocity_ = {};
        const float share = 1 - std::exp(-dt / kSpringSeconds);
        // Measured again, because the glide above may have moved the content since `out` was
        // taken.
        const Vec2 now = overshoot();
        Vec2 back{now.x * share, -now.y * share};
        if (std::abs(now.x) < 0.5f) back.x = now.x;
        if (std::abs(now.y) < 0.5f) back.y = -now.y;
        move(back);
    } else if (!elastic) {
        move({out.x, -out.y});
    }
}

void ScrollRect::describe(TypeBuilder<ScrollRect>& t) {
    t.field("content", &ScrollRect::content)
        .field("horizontal", &ScrollRect::horizontal)
        .field("vertical", &ScrollRect::vertical)
        .field("clamped", &ScrollRect::clamped)
        .field("elastic", &ScrollRect::elastic)
        .field("inertia", &ScrollRect::inertia)
        .field("pageWidth", &ScrollRect::pageWidth)
        .field("onBeginDrag", &ScrollRect::onBeginDrag)
        .field("onEndDrag", &ScrollRect::onEndDrag);
}

}  // namespace velmora
