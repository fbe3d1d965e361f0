#pragma once
// Draws the scene's mesh renderers under one projection: opaque ones first, then the
// transparent ones back to front without writing depth. Owns the GL copies of the models
// (glTF binaries or OBJ files under the data folder, loaded once; a model that cannot be
// read is logged once and drawn as nothing). A glTF model brings its material: its base
// colour picture unless the scene gives the renderer one, its colour factor, metalness
// and roughness; OBJ models and the built-in meshes are matt.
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

// A model file in the GL.
struct GpuModel {
    GpuMesh mesh;
    gl::Texture baseColor;          // 0: none
    gl::Texture metallicRoughness;  // 0: none
    Color baseColorFactor{1, 1, 1, 1};
    float metallic = 0;
    float roughness = 1;
};

class MeshPass {
public:
    MeshPass(const Painter& painter, TextureCache& textures, std::string dataDir);

    // Leaves depth writing off, for what is blended over the meshes after them.
    void draw(const std::vector<MeshDraw>& meshes, const glm::mat4& projection, const Log& log);

private:
    const GpuModel* modelOf(const std::string& name, const Log& log);
    void drawOne(const MeshDraw& d, const glm::mat4& projection, const Log& log);

    const Painter& painter_;
    TextureCache& textures_;
    std::string dataDir_;
    GpuModel matt_;    // the built-in meshes' material
    glm::vec4 eye_{};  // where the viewer is (w 1), or the direction towards it (w 0)
    std::map<std::string, std::optional<GpuModel>, std::less<>> models_;  // nullopt: failed to load
};

}  // namespace velmora
