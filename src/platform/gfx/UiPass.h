#pragma once
// Draws canvases of widgets (RectTransform trees) and records where each thing that takes
// the pointer landed (HitRegion) and the caret places of each input field drawn on the
// screen. Owns nothing but each input field's scroll, kept from frame to frame so that the
// caret stays in view.
//
// How widgets look:
//   RawImage    its picture stretched over its rectangle (or a plain rectangle) times its
//               colour; on a button also times the button's normal, pressed or disabled colour.
//   Text        wrapped inside its rectangle, rich-text colour tags shown as colours;
//               `alignment` is left | center | right, optionally with top | middle | bottom
//               (without one: centred text in the middle, left or right aligned at the top).
//   InputField  its text as typed (tags are not read; or its placeholder, dimmed) in the
//               style of the Text on its own object (that Text is not drawn by itself);
//               when focused, the selection, an input method's composition underlined,
//               and a caret, the text scrolled inside the field to keep the caret in view;
//               outlined in red when marked missing.
//   ScrollRect  clips everything beneath it to its own rectangle.
//   ArView      the AR view inside its rectangle, over its own picture (arView below).
// An inactive object, a disabled component or a disabled canvas is not drawn.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "platform/gfx/Painter.h"
#include "platform/gfx/RendererOptions.h"
#include "platform/gfx/TextCache.h"
#include "platform/gfx/TextureCache.h"
#include "platform/ui/HitRegion.h"

namespace velmora {

class Scene;
class SceneObject;
class InputField;
class ScrollRect;

// Where a canvas is drawn: canvas units to clip space.
struct UiTransform {
    glm::mat4 toClip;
    bool screen = true;   // screen canvases clip with the scissor and snap text to pixels
    float textScale = 1;  // glyph pixels per canvas unit: world canvases draw text finer
};

struct TextStyle {
    int fontSize = 40;
    bool bold = false;
    Color color{0.1f, 0.1f, 0.1f, 1};
    std::string alignment = "left";
};

class UiPass {
public:
    UiPass(const Painter& painter, TextureCache& textures, TextCache& texts, int width, int height);

    // A new frame of `scene` with what input adds; forgets the last frame's regions.
    // `arView` draws the AR view into a rectangle of the screen (an ArView's).
    void beginFrame(const Scene& scene, const DrawState& state, std::function<void(const Rect&)> arView);

    // A canvas object and everything beneath it, but nested world-space canvases.
    void canvas(const UiTransform& at, SceneObject& object);

    // A picture (or a plain rectangle) times `color`, cut to rounded corners when `cornerRadius`.
    void picture(const UiTransform& at, const Rect& r, const TexturePtr& picture, Color color,
                 const std::optional<Rect>& clip, float cornerRadius = 0);
    // `text` in `box`, placed by the style's alignment or, when that names no vertical
    // place, by `vertical` if given. `site`: the widget it belongs to, whose last picture
    // stands in while a new one is made.
    void text(const UiTransform& at, const std::string& text, const TextStyle& style, Color color, const Rect& box,
              std::optional<VAlign> vertical = std::nullopt, const void* site = nullptr);
    // Records that `r` takes the pointer.
    HitRegion& region(const UiTransform& at, HitRegion::Kind kind, SceneObject* target, ScrollRect* scroll,
                      const Rect& r, const std::optional<Rect>& clip);
    // Clips the screen's drawing to `clip` (none: the whole framebuffer).
    void scissor(const std::optional<Rect>& clip, const UiTransform& at) const;

    [[nodiscard]] const std::vector<HitRegion>& regions() const { return regions_; }
    [[nodiscard]] const FieldLayouts& fields() const { return fields_; }

private:
    struct Context {
        SceneObject* target = nullptr;  // the button or field being drawn beneath
        HitRegion::Kind kind = HitRegion::Kind::Blocker;
        ScrollRect* scroll = nullptr;
        std::optional<Rect> clip;
    };

    void tree(const UiTransform& at, SceneObject& o, Context context);
    void widget(const UiTransform& at, const SceneObject& o, const Rect& r, const Context& context);
    void inputField(const UiTransform& at, const SceneObject& o, const InputField& field, const Rect& r,
                    const std::optional<Rect>& clip);
    void scrollIndicator(const UiTransform& at, const ScrollRect& scroll, const std::optional<Rect>& clip);

    const Painter& painter_;
    TextureCache& textures_;
    TextCache& texts_;
    int width_, height_;
    const Scene* scene_ = nullptr;
    const DrawState* state_ = nullptr;
    std::function<void(const Rect&)> arView_;
    std::vector<HitRegion> regions_;
    FieldLayouts fields_;
    // How far each input field's text is scrolled inside it, so that the caret stays in view.
    std::unordered_map<const InputField*, Vec2> fieldScroll_;
};

}  // namespace velmora
