#pragma once
// Draws the AR view: the camera picture filling the screen (cropped to cover it), then each
// found target's renderers and world-space canvases at its pose, in the camera's
// perspective. Without a camera a found target's printed picture stands in for what the
// camera would show under its content, and a target reported without a measured pose lies
// where a print under the phone would; on a stage (a part of the screen) when one is given.
// Owns the targets' printed pictures.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/Texture.h"
#include "platform/gfx/MeshPass.h"
#include "platform/gfx/Painter.h"
#include "platform/gfx/RendererOptions.h"
#include "platform/gfx/TextureCache.h"
#include "platform/gfx/UiPass.h"
#include "platform/tracking/HandTracking.h"
#include "platform/tracking/ImageTarget.h"

namespace velmora {

class Scene;
class SceneObject;

class ArPass {
public:
    ArPass(const Painter& painter, TextureCache& textures, UiPass& ui, const RendererOptions& options);

    // The camera picture over the whole screen (none: nothing drawn); how tall it is drawn.
    float background(const TexturePtr& camera);
    // What the found targets show, seen through a camera whose picture is drawn
    // `pictureHeight` tall; without a camera, inside `stage` when given. A target found
    // without a measured pose lies where stagePose or facingPose puts it.
    void content(const Scene& scene, bool camera, float pictureHeight, const std::optional<Rect>& stage);

    // A target's printed picture, under the data folder.
    const TexturePtr& print(const std::string& image);
    // Height over width of a target's printed picture (1 while it cannot be read).
    float printAspect(const std::string& image);

private:
    struct WorldCanvas {
        SceneObject* object;
        glm::mat4 model;
    };
    struct Frame {
        std::vector<MeshDraw> meshes;
        std::vector<WorldCanvas> canvases;
        std::vector<std::pair<const ImageTarget*, glm::mat4>> prints;  // found targets, without a camera
    };

    void gather(SceneObject& o, const glm::mat4& parent, Frame& frame, bool camera, const Rect* stage);
    void drawPrint(const ImageTarget& target, const glm::mat4& pose, const glm::mat4& projection);
    [[nodiscard]] float screenFovY(float pictureHeightOnScreen) const;
    [[nodiscard]] float textScaleAt(const glm::mat4& toClip, Vec2 at) const;
    [[nodiscard]] glm::mat4 stageProjection(const Rect& stage) const;

    const Painter& painter_;
    TextureCache& textures_;
    UiPass& ui_;
    const RendererOptions& options_;
    MeshPass meshes_;
    std::map<std::string, TexturePtr, std::less<>> prints_;
};

}  // namespace velmora
