#pragma once
// Draws a scene into a framebuffer of its own at the design size (1080 x 1920 portrait):
// RGBA8 colour and 24-bit depth, so the pixels are the same under a display, under Xvfb
// and with no display. Screen canvases map canvas space (origin bottom left, y up, design
// units) straight onto framebuffer pixels, ordered by their sorting order. In a scene with
// image targets the AR view comes first (ArPass), then the screen canvases on top (UiPass).
// Owns the framebuffer and the passes with their caches (TextureCache, TextCache).
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "platform/gfx/RendererOptions.h"
#include "platform/ui/HitRegion.h"

namespace velmora {

class Scene;

class SceneRenderer {
public:
    // Needs a current OpenGL ES 3.0 context (GlContext).
    explicit SceneRenderer(RendererOptions options);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    [[nodiscard]] const RendererOptions& options() const;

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
