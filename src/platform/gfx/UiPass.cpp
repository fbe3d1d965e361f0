/*
 * Walks a canvas's object tree depth first, draws pictures, text and input fields with GL, and
 * records for the same objects the areas that take the pointer. beginFrame has to come before
 * canvas: it stores the scene and state used during the walk and empties the last frame's regions
 * and field layouts. Target, scroll view and clip travel down in a Context passed by value, so a
 * change reaches an object's children but not its siblings. Y grows upwards throughout, so a
 * rectangle's top is y + height. On screen canvases coordinates are framebuffer pixels and
 * clipping is done with the GL scissor.
 */
#include "platform/gfx/UiPass.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/StackLayout.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Gives null for a disabled component as well as for an absent one, so callers need a single test.
template <class T>
const T* enabledOn(const SceneObject& o) {
    const T* c = o.get<T>();
    return c != nullptr && c->enabled() ? c : nullptr;
}

TextStyle styleOf(const Text* t) { return t ? TextStyle{t->fontSize, t->bold, t->color, t->alignment} : TextStyle{}; }

}  // namespace

UiPass::UiPass(const Painter& painter, TextureCache& textures, TextCache& texts, int width, int height)
    : painter_(painter), textures_(textures), texts_(texts), width_(width), height_(height) {}

// Scene and state are kept by address and have to outlive the frame's canvas calls. fieldScroll_
// is not cleared here, so a field keeps its scroll position from frame to frame.
void UiPass::beginFrame(const Scene& scene, const DrawState& state, std::function<void(const Rect&)> arView) {
    scene_ = &scene;
    state_ = &state;
    arView_ = std::move(arView);
    regions_.clear();
    fields_.clear();
}

void UiPass::canvas(const UiTransform& at, SceneObject& object) { tree(at, object, {}); }

// Software GL fills pixels slowly, so plain opaque rectangles on the screen are scissored
// clears, and opaque pictures are drawn without blending.
void UiPass::picture(const UiTransform& at, const Rect& r, const TexturePtr& picture, Color color,
                     const std::optional<Rect>& clip, float cornerRadius) {
    if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
    if (cornerRadius > 0) {
        // At most half the shorter side: a 100 by 20 bar with a radius of 30 gets 10.
        const float radius = std::min(cornerRadius, std::min(r.width, r.height) / 2);
        const glm::mat4 model = rectMatrix(r);
        // No picture gives the white texture, so the colour alone shows; 0 means the picture is
        // not in yet and nothing is drawn.
        if (const GLuint texture = textures_.textureOf(picture, painter_.white.id()))
            painter_.mesh(painter_.unlit, painter_.quad, at.toClip * model, model, texture, color,
                          {r.width, r.height, radius});
        return;
    }
    // glClear knows neither blending nor transforms, so this way is open only to untextured, fully
    // opaque rectangles whose coordinates are framebuffer pixels.
    if (at.screen && !picture && color.a >= 1) {
        const Rect area = clip ? clip->intersect(r) : r;
        // A pixel is filled when its centre lies inside: from 10.4 to 15.4 gives pixels 10 to 14.
        // Rectangles that share an edge therefore neither overlap nor leave a gap.
        const auto x0 = static_cast<GLint>(std::ceil(area.x - 0.5f));
        const auto y0 = static_cast<GLint>(std::ceil(area.y - 0.5f));
        const auto x1 = static_cast<GLint>(std::ceil(area.x + area.width - 0.5f));
        const auto y1 = static_cast<GLint>(std::ceil(area.y + area.height - 0.5f));
        if (x1 <= x0 || y1 <= y0) return;
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, x1 - x0, y1 - y0);
        glClearColor(color.r, color.g, color.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The clear moved the scissor box, so the caller's clip is put back for what is drawn
        // next.
        scissor(clip, at);
        return;
    }
    const PictureBands* bands = picture ? textures_.bandsOf(picture, true) : nullptr;
    // A picture still on its way in is left out; going on would draw a plain white rectangle in
    // its place.
    if (picture && !bands) return;
    const bool opaque = color.a >= 1 && (!picture || textures_.opaque(*picture));
    if (opaque) glDisable(GL_BLEND);
    if (bands) {
        bands->draw(painter_, at.toClip, r, color);
    } else {
        painter_.rect(at.toClip, r, painter_.white.id(), color);
    }
    // Blending is expected to be on outside this stretch, so it has to come back on before the
    // next draw.
    if (opaque) glEnable(GL_BLEND);
}

// `vertical` counts only when the alignment string names no vertical place itself. The text is
// laid out at textScale times its size and drawn divided by it: at scale 2, a font of 20 in a box
// 100 wide is made at 40 in 200 pixels and still covers 100 units.
void UiPass::text(const UiTransform& at, const std::string& text, const TextStyle& style, Color color, const Rect& box,
                  std::optional<VAlign> vertical, const void* site) {
    const auto [h, v] = parseAlignment(style.alignment);
    const bool explicitVertical = style.alignment.find("top") != std::string::npos ||
                                  style.alignment.find("middle") != std::string::npos ||
                                  style.alignment.find("bottom") != std::string::npos;
    const VAlign along = explicitVertical ? v : vertical.value_or(v);
    const float k = at.textScale;
    const int width = std::max(1, static_cast<int>(std::lround(box.width * k)));
    const TextImage* picture = texts_.picture(
        text, static_cast<int>(std::lround(static_cast<float>(style.fontSize) * k)), style.bold, color, h, width, site);
    if (picture == nullptr) return;
    const TextImage& e = *picture;
    const float height = static_cast<float>(e.height) / k;
    // Finds the top edge of the text. In the middle case, a box from 0 to 100 with text 40 high
    // gives 50 + 20 = 70, so the text runs from 30 to 70.
    float top = along == VAlign::Top      ? box.y + box.height
                : along == VAlign::Bottom ? box.y + height
                                          : box.y + box.height / 2 + height / 2;
    // Shifts the picture so that the layout box inside it, not an overhanging character, starts at
    // the box's left edge.
    float left = box.x - static_cast<float>(e.boxLeft) / k;
    if (at.screen) {
        top = std::round(top);
        left = std::round(left);
    }
    if (!text.empty()) {
        e.bands.draw(painter_, at.toClip, {left, top - height, static_cast<float>(e.width) / k, height}, {1, 1, 1, 1});
    }
}

// Draws the placeholder or the typed text, then the composition's underline and the caret, with
// the selection under the text. On a screen canvas it also records where each caret place ended
// up. The style comes from the Text on the same object, or the default style when there is none.
void UiPass::inputField(const UiTransform& at, const SceneObject& o, const InputField& field, const Rect& r,
                        const std::optional<Rect>& clip) {
    const TextStyle style = styleOf(o.get<Text>());
    // A field 100 by 40 gets a padding of 10 at the sides and half that above and below, which
    // leaves a box of 80 by 30.
    const float padding = std::min(24.0f, r.width / 10);
    const Rect box{r.x + padding, r.y + padding / 2, std::max(1.0f, r.width - 2 * padding),
                   std::max(1.0f, r.height - padding)};
    const bool focused = state_->focused == &field;
    if (field.text.empty() && field.composition.empty()) {
        Color dim = style.color;
        dim.a *= 0.45f;
        text(at, field.placeholder, style, dim, box, field.multiline ? VAlign::Top : VAlign::Middle, &field);
    }
    // The text as shown: an input method's composition stands at the caret.
    const std::size_t caret = std::min(field.caret, field.text.size());
    // With the caret at 2 in "abcd" and the composition "xy", "abxycd" is shown. Offsets after the
    // caret then differ between field.text and the shown text by the composition's length.
    std::string shown = field.text;
    shown.insert(caret, field.composition);
    const auto h = parseAlignment(style.alignment).first;
    const TextImage& e = texts_.field(shown, style.fontSize, style.bold, style.color, h,
                                      std::max(1, static_cast<int>(std::lround(box.width))), field.multiline);
    // stopOf falls back on the last stop, so an empty list must not get past here.
    if (e.stops.empty()) return;
    const auto lineHeight = static_cast<float>(e.lineHeight);
    // Stops are in text order, so this finds the first at or after the offset; an offset inside a
    // multi-byte character lands on the next boundary, one past the end on the last stop.
    auto stopOf = [&](std::size_t shownOffset) -> const TextStop& {
        for (const TextStop& t : e.stops) {
            if (t.offset >= shownOffset) return t;
        }
        return e.stops.back();
    };
    const TextStop& caretStop = stopOf(caret + field.composition.size());

    // Scrolled so that the caret stays inside the box while the field has the focus.
    Vec2& scroll = fieldScroll_[&field];
    const float textWidth = static_cast<float>(e.width - e.boxLeft);
    const float textHeight = static_cast<float>(e.height);
    if (focused) {
        const auto x = static_cast<float>(caretStop.x - e.boxLeft);
        // The 2 leaves room for the caret bar: in a box 100 wide, a caret at 130 scrolls the text
        // by 32 and stands at 98.
        if (x - scroll.x > box.width - 2) scroll.x = x - box.width + 2;
        if (x < scroll.x) scroll.x = x;
        const float lineTop = static_cast<float>(caretStop.line) * lineHeight;
        if (lineTop + lineHeight - scroll.y > box.height) scroll.y = lineTop + lineHeight - box.height;
        // Tested after the lower edge, so in a box shorter than a line the line's top wins.
        if (lineTop < scroll.y) scroll.y = lineTop;
    }
    // Clamped with or without focus, so text that has become shorter slides back. A one-line field
    // scrolls only sideways, a multiline one only up and down.
    scroll.x = field.multiline ? 0 : std::clamp(scroll.x, 0.0f, std::max(0.0f, textWidth - box.width + 2));
    scroll.y = field.multiline ? std::clamp(scroll.y, 0.0f, std::max(0.0f, textHeight - box.height)) : 0;

    // Multiline text hangs from the top of the box and rises as it scrolls; a single line is
    // centred on the box's height.
    const float top =
        std::round(field.multiline ? box.y + box.height + scroll.y : box.y + box.height / 2 + textHeight / 2);
    const float left = std::round(box.x - static_cast<float>(e.boxLeft) - scroll.x);
    auto footOf = [&](const TextStop& t) {
        return Vec2{left + static_cast<float>(t.x), top - static_cast<float>(t.line + 1) * lineHeight};
    };
    // The selection, and the composition's underline, line by line beneath the text.
    auto spans = [&](std::size_t from, std::size_t to, auto&& draw) {
        // Keeps the leftmost and rightmost stop in the range for each line, both ends included. A
        // line with a single stop in the range gets a span of no width.
        std::map<int, std::pair<float, float>> perLine;
        for (const TextStop& t : e.stops) {
            if (t.offset < from || t.offset > to) continue;
            const Vec2 foot = footOf(t);
            auto [it, added] = perLine.try_emplace(t.line, foot.x, foot.x);
            it->second.first = std::min(it->second.first, foot.x);
            it->second.second = std::max(it->second.second, foot.x);
        }
        for (const auto& [line, xs] : perLine) {
            draw(xs.first, xs.second, top - static_cast<float>(line + 1) * lineHeight);
        }
    };
    if (focused && field.hasSelection()) {
        // Turns an offset in field.text into one in the shown text: with the caret at 3 and a
        // composition of 2 bytes, 5 becomes 7 while 3 stays.
        auto shownOffset = [&](std::size_t o) { return o <= caret ? o : o + field.composition.size(); };
        spans(shownOffset(field.selectionStart()), shownOffset(field.selectionEnd()), [&](float x0, float x1, float y) {
            // At least 6 wide, so that a selected empty line can still be seen.
            picture(at, {x0, y, std::max(x1 - x0, 6.0f), lineHeight}, nullptr, {0.3f, 0.55f, 0.95f, 0.35f}, r);
        });
    }
    if (!shown.empty()) {
        // Scrolled text ends at the padding, not at the field's edge.
        const Rect inner = r.intersect({box.x - 2, r.y + 4, box.width + 4, r.height - 8});
        scissor(clip ? clip->intersect(inner) : inner, at);
        // Tinted white because the text colour was already given when the picture was made.
        painter_.rect(at.toClip, {left, top - textHeight, static_cast<float>(e.width), textHeight}, e.bands.single(),
                      {1, 1, 1, 1});
        // Back to the field's own bounds, in which the underline and the caret are drawn.
        scissor(clip ? clip->intersect(r) : r, at);
    }
    if (!field.composition.empty()) {
        spans(caret, caret + field.composition.size(), [&](float x0, float x1, float y) {
            picture(at, {x0, y + 2, x1 - x0, 3}, nullptr, style.color, r);
        });
    }
    if (focused && state_->caretVisible) {
        const Vec2 foot = footOf(caretStop);
        painter_.rect(at.toClip, {foot.x, foot.y, std::max(2.0f, lineHeight / 14), lineHeight}, painter_.white.id(),
                      style.color);
    }
    if (!at.screen) return;
    // Where a click or an arrow key finds each place of the field's own text.
    FieldLayout& layout = fields_[&field];
    layout.lineHeight = lineHeight;
    for (const TextStop& t : e.stops) {
        const std::size_t comp = field.composition.size();
        // Takes the composition out again: with the caret at 2 and a composition of 2 bytes, shown
        // offsets 1, 3, 4 and 6 become 1, 2, 2 and 4.
        const std::size_t offset = t.offset <= caret ? t.offset : t.offset >= caret + comp ? t.offset - comp : caret;
        // The places around and inside a composition share one offset; the first of them is kept.
        if (!layout.stops.empty() && layout.stops.back().offset == offset) continue;
        layout.stops.push_back({offset, t.line, footOf(t)});
    }
}

HitRegion& UiPass::region(const UiTransform& at, HitRegion::Kind kind, SceneObject* target, ScrollRect* scroll,
                          const Rect& r, const std::optional<Rect>& clip) {
    HitRegion& added = regions_.emplace_back();
    added.kind = kind;
    added.target = target;
    added.scroll = scroll;
    // Projected to framebuffer pixels, so world-space canvases can be hit as well. The order runs
    // from bottom left to bottom right, top right and top left.
    added.corners = {project(at.toClip, r.x, r.y, width_, height_),
                     project(at.toClip, r.x + r.width, r.y, width_, height_),
                     project(at.toClip, r.x + r.width, r.y + r.height, width_, height_),
                     project(at.toClip, r.x, r.y + r.height, width_, height_)};
    added.clip = clip.value_or(Rect{0, 0, static_cast<float>(width_), static_cast<float>(height_)});
    return added;
}

// Sets the GL scissor to the clip, or turns it off when there is none or the canvas is not on the
// screen.
void UiPass::scissor(const std::optional<Rect>& clip, const UiTransform& at) const {
    if (!at.screen || !clip) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // Rounded outwards so that partly covered edge pixels stay: 10.4 to 20.2 becomes 10 to 21. An
    // empty clip gives a size of 0, since glScissor refuses negative sizes.
    const auto x = static_cast<GLint>(std::floor(clip->x));
    const auto y = static_cast<GLint>(std::floor(clip->y));
    glScissor(x, y, std::max(0, static_cast<GLint>(std::ceil(clip->x + clip->width)) - x),
              std::max(0, static_cast<GLint>(std::ceil(clip->y + clip->height)) - y));
}

// The object's own picture, text or field, and where it takes the pointer.
void UiPass::widget(const UiTransform& at, const SceneObject& o, const Rect& r, const Context& context) {
    const Button* button = enabledOn<Button>(o);
    const InputField* field = enabledOn<InputField>(o);
    if (const RawImage* image = enabledOn<RawImage>(o)) {
        Color tint = image->color;
        if (button) {
            // The disabled colour comes first, so a button that cannot be pressed does not show a
            // press.
            tint = tint * (!button->canBePressed() ? button->disabledColor
                           : state_->pressed == &o ? button->pressedColor
                                                   : button->normalColor);
        } else if (context.kind == HitRegion::Kind::Button && context.target != nullptr &&
                   state_->pressed == context.target) {
            // The pictures of a tile whose button has none of its own show the press too.
            if (const Button* holder = context.target->get<Button>()) tint = tint * holder->pressedColor;
        }
        const RoundedCorners* corners = enabledOn<RoundedCorners>(o);
        const float radius = corners ? corners->radius : 0;
        if (field != nullptr && field->missing) {
            // Outlined: a red edge around the field, following its corners.
            constexpr float edge = 4;
            // The whole area is filled red and the field drawn over it, 4 smaller on each side.
            // The inner radius shrinks by the same 4, so a radius of 10 becomes 6 and the edge
            // stays even round the corners.
            picture(at, r, nullptr, {0.86f, 0.2f, 0.18f, 1}, context.clip, radius);
            picture(at, {r.x + edge, r.y + edge, r.width - 2 * edge, r.height - 2 * edge}, image->texture, tint,
                    context.clip, std::max(0.0f, radius - edge));
        } else {
            picture(at, r, image->texture, tint, context.clip, radius);
        }
        // The region carries the context's target, so a click on a picture inside a button counts
        // for that button. Plain text adds no region and lets the pointer through to what lies
        // beneath.
        region(at, context.kind, context.target, context.scroll, r, context.clip);
    } else if (button || field) {
        region(at, context.kind, context.target, context.scroll, r, context.clip);
    }
    if (field) {
        // Typed text longer than the field stays inside it.
        scissor(context.clip ? context.clip->intersect(r) : r, at);
        inputField(at, o, *field, r, context.clip);
        scissor(context.clip, at);
    } else if (const Text* shown = enabledOn<Text>(o)) {
        text(at, shown->text, styleOf(shown), shown->color, r, std::nullopt, shown);
    }
}

// Draws an object before its children, so children lie on top both in the picture and in the hit
// regions. An inactive object or a disabled canvas hides everything below it.
void UiPass::tree(const UiTransform& at, SceneObject& o, Context context) {
    if (!o.activeInHierarchy()) return;
    if (const Canvas* canvas = o.get<Canvas>(); canvas != nullptr && !canvas->enabled()) return;
    // Has to run before the rectangles of this object and its children are read below, so that
    // they are drawn where this frame's layout leaves them.
    if (StackLayout* stack = o.get<StackLayout>(); stack != nullptr && stack->enabled()) {
        scene_->engine().guard("StackLayout.layout", [&] {
            stack->layout([&](const Text& paragraph, float width) {
                // A paragraph whose picture is still being made keeps the room of the last.
                const auto h = parseAlignment(paragraph.alignment).first;
                const TextImage* picture =
                    texts_.picture(paragraph.text, paragraph.fontSize, paragraph.bold, paragraph.color, h,
                                   std::max(1, static_cast<int>(std::lround(width))), &paragraph);
                return picture ? static_cast<float>(picture->height) : 0.0f;
            });
        });
    }
    if (const auto* rect = o.get<RectTransform>()) {
        const Rect r = rect->worldRect();
        // From here on this object is the target for itself and its children; scroll view and clip
        // are carried over. With both a button and a field on one object, the field wins because
        // it is tested last.
        if (enabledOn<Button>(o)) context = {&o, HitRegion::Kind::Button, context.scroll, context.clip};
        if (enabledOn<InputField>(o)) context = {&o, HitRegion::Kind::InputField, context.scroll, context.clip};
        scissor(context.clip, at);
        // What is scrolled out of view or lies off the screen is skipped; its children may
        // still reach into view.
        const Rect screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
        // Counts on screen canvases only: elsewhere the coordinates are not framebuffer pixels and
        // the widget is drawn regardless.
        const Rect shown = (context.clip ? context.clip->intersect(r) : r).intersect(screen);
        if (!at.screen || (shown.width > 0 && shown.height > 0)) widget(at, o, r, context);
        if (at.screen && arView_ && enabledOn<ArView>(o)) arView_(r);
        if (auto* scroll = o.get<ScrollRect>(); scroll != nullptr && scroll->enabled()) {
            // Added before the children's regions, so that a drag can also start in a gap between
            // them. The children carry the scroll view too and are clipped to its rectangle,
            // within any outer clip.
            region(at, context.kind, context.target, scroll, r, context.clip);
            context.scroll = scroll;
            context.clip = context.clip ? context.clip->intersect(r) : r;
        }
        if (context.kind == HitRegion::Kind::InputField && context.target == &o) {
            context.clip = context.clip ? context.clip->intersect(r) : r;
        }
    }
    for (const auto& child : o.children()) {
        // Left out here with everything below it, while a nested canvas that is not in world space
        // is walked like any other child.
        if (const Canvas* nested = child->get<Canvas>(); nested != nullptr && nested->worldSpace) continue;
        tree(at, *child, context);
    }
    // After the children, so that the bar lies over the page; the clip has been narrowed to the
    // view by now.
    if (const auto* scroll = o.get<ScrollRect>(); scroll != nullptr && scroll->enabled() && scroll->vertical) {
        scrollIndicator(at, *scroll, context.clip);
    }
}

// A thin bar at the right edge of a page taller than its view: how long the view is
// against the page, and where it stands.
void UiPass::scrollIndicator(const UiTransform& at, const ScrollRect& scroll, const std::optional<Rect>& clip) {
    if (scroll.content == nullptr) return;
    const auto* own = scroll.object().get<RectTransform>();
    if (own == nullptr) return;
    const Rect view = own->worldRect();
    const Rect page = scroll.content->worldRect();
    // One unit of slack, so that a page that just fits shows no bar.
    if (page.height <= view.height + 1) return;
    const float inset = 10, thickness = 8;
    const float track = view.height - 2 * inset;
    // A view 400 high on a page of 1600 has a track of 380 and a bar of 95. Position 0 puts the
    // bar's top 10 below the view's top; position 1 lowers it by 285, so it ends 10 above the
    // bottom.
    const float length = std::max(60.0f, track * view.height / page.height);
    const float along = std::clamp(scroll.verticalNormalizedPosition(), 0.0f, 1.0f);
    const float top = view.y + view.height - inset - along * (track - length);
    // The children may have left another scissor behind, and picture does not set one for a
    // rounded rectangle.
    scissor(clip, at);
    picture(at, {view.x + view.width - inset - thickness, top - length, thickness, length}, nullptr,
            {0.11f, 0.122f, 0.153f, 0.35f}, clip, thickness / 2);
}

}  // namespace velmora
