/*
 * Draws a scene at its fixed design size into an offscreen framebuffer, from which the result is
 * read back as pixels or scaled into the window. A frame opens the caches and the UI pass, clears,
 * draws the AR view unless a canvas stages it, then the screen canvases over it, and closes the
 * caches. Reading back, presenting and asking for hit regions all refer to the last frame drawn.
 * Both window mappings and the presenting share one letterbox calculation, so pointer positions
 * match what is shown.
 */
#include "platform/gfx/SceneRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include <glm/ext/matrix_clip_space.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/gfx/ArPass.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/Painter.h"
#include "platform/gfx/TextCache.h"
#include "platform/gfx/TextureCache.h"
#include "platform/gfx/UiPass.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/Widgets.h"

namespace velmora {

// Members are built in the order declared: the options feed the caches, and the passes are given
// the painter and the caches, so those must stay above them.
struct SceneRenderer::Impl {
    RendererOptions options;
    gl::Framebuffer framebuffer;
    gl::Renderbuffer colour, depth;
    Painter painter;
    TextureCache textures;
    TextCache texts;
    UiPass ui;
    ArPass ar;
    TexturePtr cameraImage;
    std::uint64_t frame = 0;

    explicit Impl(RendererOptions o)
        : options(std::move(o)),
          textures(options.uploadBytesPerFrame, largestTextureSide()),
          texts(options.fontDir, largestTextureSide(), options.backgroundWork, options.uploadBytesPerFrame),
          ui(painter, textures, texts, options.width, options.height),
          ar(painter, textures, ui, options) {
        GLuint id = 0;
        glGenFramebuffers(1, &id);
        framebuffer = gl::Framebuffer(id);
        glGenRenderbuffers(1, &id);
        colour = gl::Renderbuffer(id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, options.width, options.height);
        glGenRenderbuffers(1, &id);
        depth = gl::Renderbuffer(id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, options.width, options.height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.id());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.id());
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw Error("cannot make a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        " RGBA8 framebuffer with depth");
        }
    }

    void draw(const Scene& s, const DrawState& state) {
        ++frame;
        // One deadline shared by both caches, by default two milliseconds from here and not two
        // for each. Without background work it is the clock's largest time, which never arrives.
        const auto waitUntil =
            options.backgroundWork
                ? std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                         std::chrono::duration<double>(options.pictureWaitSeconds))
                : std::chrono::steady_clock::time_point::max();
        textures.beginFrame(s.engine().log(), waitUntil);
        texts.beginFrame(frame, waitUntil);
        const bool camera = cameraImage && cameraImage->width() > 0;
        // The callback captures locals by reference, so it may only run during this draw.
        ui.beginFrame(s, state,
                      [&](const Rect& stage) { ar.content(s, camera, static_cast<float>(options.height), stage); });
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
        glViewport(0, 0, options.width, options.height);
        // glClear obeys the scissor box, so a scissor left on would keep part of the old frame
        // standing.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Source alpha has factor one so that an opaque target stays opaque: 0.5 over 1 gives 0.5
        // + 1 x 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        bool arScene = false, staged = false;
        s.forEachObject([&](SceneObject& o) {
            arScene = arScene || o.get<ImageTarget>() != nullptr;
            const ArView* view = o.get<ArView>();
            // A disabled view, or one on an inactive object, does not count, and the AR content
            // then fills the screen.
            staged = staged || (view != nullptr && view->enabled() && o.activeInHierarchy());
        });
        const Color ground = arScene ? options.ground : Color{1, 1, 1, 1};
        glClearColor(ground.r, ground.g, ground.b, 1);
        glClearDepthf(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const UiTransform screen{
            glm::ortho(0.0f, static_cast<float>(options.width), 0.0f, static_cast<float>(options.height), -1.0f, 1.0f),
            true};
        // An AR view on a stage of the screen is drawn with the canvas it is on.
        if (arScene && !staged) {
            // The background goes first because the content lies over it, and it returns the
            // picture height the content is drawn with.
            const float pictureHeight = ar.background(cameraImage);
            ar.content(s, camera, pictureHeight, std::nullopt);
        }

        // Screen canvases: the top-most canvas objects, by sorting order, then tree order.
        std::vector<std::pair<int, SceneObject*>> canvases;
        std::function<void(SceneObject&)> findCanvases = [&](SceneObject& o) {
            if (const Canvas* c = o.get<Canvas>()) {
                if (!c->worldSpace) canvases.emplace_back(c->sortingOrder, &o);
                // The search stops at a canvas, on screen or in the world, so one nested inside it
                // is not listed and its sorting order has no say here.
                return;
            }
            for (const auto& child : o.children()) findCanvases(*child);
        };
        for (const auto& root : s.roots()) findCanvases(*root);
        // Equal orders must keep tree order, hence the stable sort: A (1), B (0), C (1) are drawn
        // B, A, C, with C on top.
        std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [order, object] : canvases) ui.canvas(screen, *object);
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
        textures.endFrame();
        texts.endFrame();
    }
};

SceneRenderer::SceneRenderer(RendererOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
SceneRenderer::~SceneRenderer() = default;

int SceneRenderer::width() const { return impl_->options.width; }
int SceneRenderer::height() const { return impl_->options.height; }
const RendererOptions& SceneRenderer::options() const { return impl_->options; }
// A null image, or one of zero width, counts as no camera in the next draw.
void SceneRenderer::setCameraImage(TexturePtr image) { impl_->cameraImage = std::move(image); }
void SceneRenderer::draw(const Scene& scene, const DrawState& state) { impl_->draw(scene, state); }
bool SceneRenderer::picturesWaiting() const { return impl_->textures.waiting() || impl_->texts.waiting(); }
const std::vector<HitRegion>& SceneRenderer::hitRegions() const { return impl_->ui.regions(); }
const FieldLayouts& SceneRenderer::fieldLayouts() const { return impl_->ui.fields(); }

Pixels SceneRenderer::readPixels() const {
    Pixels out;
    out.width = width();
    out.height = height();
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    // Without a finish, Mesa's software GL under load sometimes handed back the frame before
    // the last one once that had been scaled into the window and swapped.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->framebuffer.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    // GL rows run bottom first; pictures run top first.
    const std::size_t stride = static_cast<std::size_t>(out.width) * 4;
    std::vector<std::uint8_t> row(stride);
    // Swaps rows from both ends inwards. With an odd height the middle row stays put: of 5 rows, 0
    // and 4 change places, then 1 and 3.
    for (int y = 0; y < out.height / 2; ++y) {
        std::uint8_t* a = &out.rgba[static_cast<std::size_t>(y) * stride];
        std::uint8_t* b = &out.rgba[static_cast<std::size_t>(out.height - 1 - y) * stride];
        std::copy(a, a + stride, row.data());
        std::copy(b, b + stride, a);
        std::copy(row.data(), row.data() + stride, b);
    }
    return out;
}

namespace {
struct Letterbox {
    float scale, left, top;
};
// The smaller ratio wins so that the whole design fits, and the spare room is split evenly: 1080 x
// 1920 in a 1000 x 960 window gives scale 0.5, left 230 and top 0. The sizes must be above zero,
// as fromWindow() divides by the scale.
Letterbox letterbox(int designW, int designH, int width, int height) {
    const float scale = std::min(static_cast<float>(width) / static_cast<float>(designW),
                                 static_cast<float>(height) / static_cast<float>(designH));
    return {scale, (static_cast<float>(width) - static_cast<float>(designW) * scale) / 2,
            (static_cast<float>(height) - static_cast<float>(designH) * scale) / 2};
}
}  // namespace

void SceneRenderer::present(int w, int h) const {
    const Letterbox box = letterbox(width(), height(), w, h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    // Clears the whole window, so the bars beside the picture are black and show nothing of
    // earlier frames.
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->framebuffer.id());
    const auto x0 = static_cast<GLint>(std::lround(box.left));
    const auto y0 = static_cast<GLint>(std::lround(box.top));
    const auto x1 = static_cast<GLint>(std::lround(box.left + static_cast<float>(width()) * box.scale));
    const auto y1 = static_cast<GLint>(std::lround(box.top + static_cast<float>(height()) * box.scale));
    glBlitFramebuffer(0, 0, width(), height(), x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Vec2 SceneRenderer::toWindow(Vec2 p, int w, int h) const {
    const Letterbox box = letterbox(width(), height(), w, h);
    // Scene y runs up and window y down, hence the flip: in a 1000 x 960 window (540, 960) maps to
    // (500, 480), and the design's top left (0, 1920) to (230, 0).
    return {box.left + p.x * box.scale, box.top + (static_cast<float>(height()) - p.y) * box.scale};
}

Vec2 SceneRenderer::fromWindow(Vec2 p, int w, int h) const {
    const Letterbox box = letterbox(width(), height(), w, h);
    // The inverse of toWindow(). Points on the bars are not clamped: window x 100 gives (100 -
    // 230) / 0.5 = -260, outside the design.
    return {(p.x - box.left) / box.scale, static_cast<float>(height()) - (p.y - box.top) / box.scale};
}

}  // namespace velmora
