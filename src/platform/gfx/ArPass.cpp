/*
 * Turns the scene into draw calls for the AR view. content() picks one projection, gather() walks
 * the tree from the roots and sorts what is active into the lists of a Frame, and those lists are
 * drawn in a fixed order: printed pictures, meshes, world-space canvases. background() runs apart
 * from this and returns the drawn height of the camera picture, which content() takes as
 * pictureHeight so that its perspective matches the picture. Printed pictures are cached by name
 * in prints_ and serve both the drawing and the aspect ratio the stage pose needs.
 */
#include "platform/gfx/ArPass.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/WorldTransform.h"
#include "platform/image/ImageCodec.h"
#include "platform/render/Render.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// The constructor takes w first, then x, y, z. The rotation applies before the translation, so the
// position is where the target's own origin ends up.
glm::mat4 poseMatrix(const TargetPose& pose) {
    const glm::quat q(pose.rotation.w, pose.rotation.x, pose.rotation.y, pose.rotation.z);
    return glm::translate(glm::mat4(1), {pose.position.x, pose.position.y, pose.position.z}) * glm::mat4_cast(q);
}

glm::mat4 screenOrtho(const RendererOptions& o) {
    return glm::ortho(0.0f, static_cast<float>(o.width), 0.0f, static_cast<float>(o.height), -1.0f, 1.0f);
}

}  // namespace

ArPass::ArPass(const Painter& painter, TextureCache& textures, UiPass& ui, const RendererOptions& options)
    : painter_(painter), textures_(textures), ui_(ui), options_(options), meshes_(painter, textures, options.dataDir) {}

float ArPass::background(const TexturePtr& camera) {
    // Without a picture the screen height is returned, which makes screenFovY() give back the
    // camera's full angle.
    if (!camera || camera->width() <= 0) return static_cast<float>(options_.height);
    const auto width = static_cast<float>(options_.width), height = static_cast<float>(options_.height);
    const float w = static_cast<float>(camera->width()), h = static_cast<float>(camera->height());
    // The larger ratio covers both axes and the excess hangs over evenly on two sides. On a 1080
    // by 1920 screen a 640 by 480 picture gets max(1.6875, 4) = 4, so it is drawn 2560 by 1920
    // from x = -740.
    const float scale = std::max(width / w, height / h);
    ui_.picture(UiTransform{screenOrtho(options_), true},
                {(width - w * scale) / 2, (height - h * scale) / 2, w * scale, h * scale}, camera, {1, 1, 1, 1},
                std::nullopt);
    return h * scale;
}

// Depth-first: each object's matrix becomes the parent matrix of its children. An inactive object
// ends its branch, and so does a target that is disabled or not found, so nothing below either is
// drawn.
void ArPass::gather(SceneObject& o, const glm::mat4& parent, Frame& frame, bool camera, const Rect* stage) {
    if (!o.activeInHierarchy()) return;
    glm::mat4 model = parent * localMatrix(o.transform);
    if (const ImageTarget* target = o.get<ImageTarget>()) {
        if (!target->enabled() || !targetFound(target->status())) return;
        // A pose at the camera itself is no measurement (a status reported by hand).
        const bool measured = !(target->pose().position == Vec3{});
        // The pose replaces the matrix built from the ancestors instead of multiplying it: poses
        // are relative to the camera, which sits at the origin because content() applies no view
        // matrix.
        model = poseMatrix(measured ? target->pose()
                           : stage  ? stagePose(target->width, printAspect(target->image), stage->width / stage->height,
                                                options_.cameraFovY)
                                    : facingPose(target->width, options_.cameraFovY,
                                                 static_cast<double>(options_.width) / options_.height));
        if (!camera) frame.prints.emplace_back(target, model);
    }
    // The UI pass draws a world-space canvas as a whole, so the walk stops here even when the
    // canvas is disabled; mesh renderers on it or under it are not gathered.
    if (const Canvas* canvas = o.get<Canvas>(); canvas != nullptr && canvas->worldSpace) {
        if (canvas->enabled()) frame.canvases.push_back({&o, model});
        return;
    }
    // The depth is the z of the object's origin. The viewer looks down -z, so an object 2 units
    // away has -2 and sorts before one at -1.
    if (const MeshRenderer* r = o.get<MeshRenderer>(); r != nullptr && r->enabled())
        frame.meshes.push_back({r, model, (model * glm::vec4(0, 0, 0, 1)).z});
    for (const auto& child : o.children()) gather(*child, model, frame, camera, stage);
}

const TexturePtr& ArPass::print(const std::string& image) {
    auto& picture = prints_[image];
    if (!picture) {
        const std::string path = options_.dataDir + "/" + image;
        // The path is captured by value because the decoding function can run after this call has
        // returned. The returned reference stays valid when other names are added, since std::map
        // does not move its entries.
        picture = std::make_shared<Texture>(image, [path] { return decodeImageFile(path); });
    }
    return picture;
}

float ArPass::printAspect(const std::string& image) {
    try {
        const Pixels& pixels = print(image)->pixels();
        // An 800 by 600 picture gives 0.75. A width of 0 falls through to 1, so nothing divides by
        // zero.
        if (pixels.width > 0) return static_cast<float>(pixels.height) / static_cast<float>(pixels.width);
    } catch (const std::exception&) {
        // the drawing of the print says why, once
    }
    return 1;
}

void ArPass::drawPrint(const ImageTarget& target, const glm::mat4& pose, const glm::mat4& projection) {
    const GLuint texture = textures_.textureOf(print(target.image), painter_.white.id());
    if (texture == 0) return;
    const float aspect = printAspect(target.image);
    // The scale takes the quad as one unit on a side: a target 0.2 wide with an aspect of 0.75
    // becomes 0.2 by 0.15.
    const glm::mat4 model = pose * glm::scale(glm::mat4(1), {target.width, target.width * aspect, 1});
    // With blending off, alpha in the picture lets nothing behind it through. Blending is on
    // afterwards, whatever it was before.
    glDisable(GL_BLEND);
    painter_.mesh(painter_.unlit, painter_.quad, projection * model, model, texture, {1, 1, 1, 1});
    glEnable(GL_BLEND);
}

// The vertical field of view on screen: the camera's, shrunk by the share of the picture
// that the cover fit shows.
float ArPass::screenFovY(float pictureHeightOnScreen) const {
    const double half = options_.cameraFovY * 3.14159265358979323846 / 360.0;
    // The tangent scales with the visible height, the angle does not. With 60 degrees, a 1920 tall
    // screen and a picture drawn 2560 tall, 0.577 * 0.75 = 0.433, which gives about 46.8 degrees,
    // returned in radians.
    return static_cast<float>(2 * std::atan(std::tan(half) * options_.height / pictureHeightOnScreen));
}

// Screen pixels per canvas unit around `at`, rounded up to a power of two so that text
// pictures stay cached while a target moves a little.
float ArPass::textScaleAt(const glm::mat4& toClip, Vec2 at) const {
    const Vec2 o = project(toClip, at.x, at.y, options_.width, options_.height);
    const Vec2 x = project(toClip, at.x + 1, at.y, options_.width, options_.height);
    const Vec2 y = project(toClip, at.x, at.y + 1, options_.width, options_.height);
    // The longer of the two projected unit steps counts, so a canvas seen at a slant keeps the
    // sharpness of its less shortened axis.
    const float perUnit = std::max(std::hypot(x.x - o.x, x.y - o.y), std::hypot(y.x - o.x, y.y - o.y));
    // The result stays between 1 and 32: 0.4 pixels per unit gives 1, 2.3 gives 4, and 40 gives
    // 32.
    float scale = 1;
    while (scale < perUnit && scale < 32) scale *= 2;
    return scale;
}

// A perspective drawn into `stage` alone: its own shape, then mapped from the whole screen
// into the stage after projection, so hit regions stay in screen pixels.
glm::mat4 ArPass::stageProjection(const Rect& stage) const {
    const auto w = static_cast<float>(options_.width), h = static_cast<float>(options_.height);
    // Moves the centre to the stage's centre in the -1 to 1 range and shrinks by the stage's share
    // of the screen. A stage from y 480, 960 tall on a 1920 screen, gets centre 0 and scale 0.5,
    // the middle half.
    const glm::mat4 into = glm::scale(glm::translate(glm::mat4(1), {(stage.x + stage.width / 2) / w * 2 - 1,
                                                                    (stage.y + stage.height / 2) / h * 2 - 1, 0}),
                                      {stage.width / w, stage.height / h, 1});
    return into * glm::perspective(static_cast<float>(options_.cameraFovY) * 3.14159265f / 180.0f,
                                   stage.width / stage.height, 0.01f, 100.0f);
}

void ArPass::content(const Scene& s, bool camera, float pictureHeight, const std::optional<Rect>& stage) {
    const glm::mat4 projection =
        stage
            ? stageProjection(*stage)
            : glm::perspective(screenFovY(pictureHeight),
                               static_cast<float>(options_.width) / static_cast<float>(options_.height), 0.01f, 100.0f);
    // Holds plain pointers into the scene, so it must not outlive this call.
    Frame frame;
    for (const auto& root : s.roots()) gather(*root, glm::mat4(1), frame, camera, stage ? &*stage : nullptr);
    // What rises out of a piece stays on the stage, clear of the heading and the drawer.
    if (stage) ui_.scissor(*stage, UiTransform{screenOrtho(options_), true});
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    for (const auto& [target, pose] : frame.prints) drawPrint(*target, pose, projection);
    meshes_.draw(frame.meshes, projection, s.engine().log());
    for (const WorldCanvas& c : frame.canvases) {
        const auto* rect = c.object->get<RectTransform>();
        const Vec2 pivot = rect ? rect->worldPosition() : Vec2{};
        // Moves the canvas's pivot to the origin first, so the pivot lands on the object's
        // position and the canvas turns and scales around it.
        const glm::mat4 toClip = projection * c.model * glm::translate(glm::mat4(1), {-pivot.x, -pivot.y, 0});
        ui_.canvas(UiTransform{toClip, false, textScaleAt(toClip, pivot)}, *c.object);
    }
    // meshes_.draw() leaves depth writing off, and glClear obeys that mask: left off, a later
    // clear of the depth buffer would do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    // Ends the cut to the stage, which would otherwise clip whatever is drawn next.
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace velmora
