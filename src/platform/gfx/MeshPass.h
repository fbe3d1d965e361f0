#pragma once
// Draws the scene's mesh renderers under one projection: opaque ones first, then the
// transparent ones back to front without writing depth. Owns the GL copies of the models
// (OBJ files under the data folder, loaded once; a model that cannot be read is logged
// once and drawn as nothing).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gfx/Painter.h"
#include "platform/gfx/TextureCache.h"

namespace velmora {

class Log;
class MeshRenderer;

// A renderer where it stands: its model matrix, and its depth from the viewer.
struct MeshDraw {
    const MeshRenderer* renderer;
    glm::mat4 model;
    float depth;
};

class MeshPass {
public:
    MeshPass(const Painter& painter, TextureCache& textures, std::string dataDir);

    // Leaves depth writing off, for what is blended over the meshes after them.
    void draw(const std::vector<MeshDraw>& meshes, const glm::mat4& projection, const Log& log);

private:
    const GpuMesh* meshOf(const std::string& name, const Log& log);
    void drawOne(const MeshDraw& d, const glm::mat4& projection, const Log& log);

    const Painter& painter_;
    TextureCache& textures_;
    std::string dataDir_;
    std::map<std::string, std::optional<GpuMesh>, std::less<>> models_;  // nullopt: failed to load
};

}  // namespace velmora
