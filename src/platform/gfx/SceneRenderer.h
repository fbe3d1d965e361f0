#pragma once
// Draws a scene into a framebuffer of its own at the design size (1080 x 1920 portrait):
// RGBA8 colour and 24-bit depth, so the pixels are the same under a display, under Xvfb
// and with no display. Screen canvases map canvas space (origin bottom left, y up, design
// units) straight onto framebuffer pixels, ordered by their sorting order. In a scene with
// image targets the camera picture comes first (or a neutral ground without a camera),
// then each found target's renderers and world canvases at its pose, then the screen
// canvases on top. With a camera and nothing found, a hint asks to point it at a print.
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
// An inactive object, a disabled component or a disabled canvas is not drawn.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "platform/gfx/NoCameraScreen.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

class Scene;
class SceneObject;
class InputField;
class ScrollRect;

struct RendererOptions {
    int width = 1080;  // the scene's design size
    int height = 1920;
    std::string fontDir = "/usr/share/fonts/truetype/dejavu";
    std::string dataDir;                   // relative model paths are found here
    double cameraFovY = 60;                // the camera's vertical field of view, as the tracker assumes it
    Color ground{0.16f, 0.17f, 0.19f, 1};  // behind the AR view when there is no camera picture
    // The most bytes of new pictures a frame uploads (0: no limit). Further new pictures
    // wait for a later frame, drawn as nothing meanwhile, so a burst of downloaded pictures
    // spreads over frames; the first of a frame always goes. A picture larger than the
    // limit (and than a megabyte) goes in bands of that size, one texture each, over
    // several frames: no frame makes a large texture at once.
    std::size_t uploadBytesPerFrame = 0;
    // Text pictures are made on a thread of their own, so a long article never holds up a
    // frame; a draw waits at most pictureWaitSeconds for those and for scene pictures still
    // decoding ahead (Texture::decodeAhead). Until a text is ready its widget shows the
    // picture it had (or none), and picturesWaiting() says so. Off, each draw makes every
    // text it needs: the headless runner's frames and pixels stay as they are.
    bool backgroundWork = false;
    double pictureWaitSeconds = 0.002;
    // The visitor has keys: the "No camera found" drawer numbers its first nine pieces and
    // offers 1-9 beside the tap. A phone's page has none to offer.
    bool keys = true;
};

// What the input side adds to one frame's look.
struct DrawState {
    const SceneObject* pressed = nullptr;  // the button held down
    const InputField* focused = nullptr;
    bool caretVisible = false;
    // Without a camera, the printed pieces to preview by hand: the AR view is then drawn as
    // the "No camera found" screen (NoCameraScreen.h).
    std::vector<TargetEntry> targetList;
};

// Where something that takes the pointer was drawn, bottom-most first.
struct HitRegion {
    enum class Kind { Button, InputField, Blocker, TargetRow };
    Kind kind = Kind::Blocker;
    SceneObject* target = nullptr;  // the button or input field; a picture inside one counts as it
    ScrollRect* scroll = nullptr;   // the scroll view it lies in, if any
    int row = -1;                   // a target row's index
    std::array<Vec2, 4> corners;    // framebuffer pixels, in order around the quad
    Rect clip;                      // the scroll views' clipping, framebuffer pixels
    [[nodiscard]] bool contains(Vec2 point) const;
};

// Where a caret position of a drawn input field lies: its byte offset into the text, the
// line it is on, and the caret's foot (left edge, bottom) in framebuffer pixels.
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

// Detected, tracked and extended tracked count as found: such a target is drawn.
bool targetFound(TrackingStatus status);

// Where a target found without a measured pose (reported by hand or by a script, with the
// pose left at the camera) is drawn: centred, four fifths of the screen wide, tipped back
// like a print on a table under the phone.
TargetPose facingPose(float targetWidth, const RendererOptions& options);

class SceneRenderer {
public:
    // Needs a current OpenGL ES 3.0 context (GlContext).
    explicit SceneRenderer(RendererOptions options);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;

    // The newest camera picture: the AR view's background (null: the neutral ground).
    void setCameraImage(TexturePtr image);
    void draw(const Scene& scene, const DrawState& state = {});
    // The last draw left pictures out for the upload limit, or pictures still decoding or
    // being made.
    [[nodiscard]] bool picturesWaiting() const;
    // The last frame, top row first.
    [[nodiscard]] Pixels readPixels() const;
    // Scales the last frame into the default framebuffer of `width` x `height` pixels,
    // keeping its shape, with black bars where the shapes differ.
    void present(int width, int height) const;
    // A point of a window `width` x `height` (top-left origin) in framebuffer pixels.
    [[nodiscard]] Vec2 fromWindow(Vec2 point, int width, int height) const;
    // The other way: a framebuffer point in such a window.
    [[nodiscard]] Vec2 toWindow(Vec2 point, int width, int height) const;
    // What the last draw left under the pointer; valid while that scene lives.
    [[nodiscard]] const std::vector<HitRegion>& hitRegions() const;
    // The caret positions of the input fields the last draw showed.
    [[nodiscard]] const FieldLayouts& fieldLayouts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora
