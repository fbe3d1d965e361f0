#include "platform/gfx/MeshPass.h"

#include <algorithm>
#include <exception>

#include "platform/core/Log.h"
#include "platform/render/Render.h"

namespace velmora {

namespace {

bool transparent(const MeshRenderer& r) {
    const Material m = r.drawnMaterial();
    return m.shader.find("Transparent") != std::string::npos || m.mainColor().a < 1;
}

}  // namespace

MeshPass::MeshPass(const Painter& painter, TextureCache& textures, std::string dataDir)
    : painter_(painter), textures_(textures), dataDir_(std::move(dataDir)) {}

const GpuMesh* MeshPass::meshOf(const std::string& name, const Log& log) {
    if (name == "quad") return &painter_.quad;
    if (name == "cube") return &painter_.cube;
    auto it = models_.find(name);
    if (it == models_.end()) {
        std::optional<GpuMesh> loaded;
        try {
            const std::string path = !name.empty() && name.front() == '/' ? name : dataDir_ + "/" + name;
            loaded = uploadMesh(loadObjMesh(path));
        } catch (const std::exception& e) {
            log.write(e.what());
        }
        it = models_.emplace(name, std::move(loaded)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void MeshPass::drawOne(const MeshDraw& d, const glm::mat4& projection, const Log& log) {
    const GpuMesh* mesh = meshOf(d.renderer->mesh, log);
    if (mesh == nullptr) return;
    const Material m = d.renderer->drawnMaterial();
    const ShaderKind kind = shaderKindOf(m.shader);
    const ShaderProgram& s = kind == ShaderKind::Chroma ? painter_.chroma
                             : kind == ShaderKind::Lit  ? painter_.lit
                                                        : painter_.unlit;
    if (kind == ShaderKind::Chroma) {
        glUseProgram(s.program.id());
        const Color key = m.color("_MaskCol");
        glUniform4f(s.maskColor, key.r, key.g, key.b, key.a);
        glUniform1f(s.sensitivity, m.floatValue("_Sensitivity"));
        glUniform1f(s.smooth, m.floatValue("_Smooth"));
    }
    if (const GLuint texture = textures_.textureOf(m.texture("_MainTex"), painter_.white.id()))
        painter_.mesh(s, *mesh, projection * d.model, d.model, texture, m.mainColor());
}

void MeshPass::draw(const std::vector<MeshDraw>& meshes, const glm::mat4& projection, const Log& log) {
    for (const MeshDraw& d : meshes) {
        if (!transparent(*d.renderer)) drawOne(d, projection, log);
    }
    std::vector<const MeshDraw*> blended;
    for (const MeshDraw& d : meshes) {
        if (transparent(*d.renderer)) blended.push_back(&d);
    }
    std::stable_sort(blended.begin(), blended.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    glDepthMask(GL_FALSE);
    for (const MeshDraw* d : blended) drawOne(*d, projection, log);
}

}  // namespace velmora
