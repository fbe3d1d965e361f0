/*
 * Draws a frame's meshes in two passes, opaque and then blended, both through drawOne(). That
 * method finds the mesh and its material: built-in shapes come from the painter, other names from
 * modelOf(), which loads a file at first use and remembers the outcome. draw() sets eye_ from the
 * projection before either pass, because the lit shader reads it.
 */
#include "platform/gfx/MeshPass.h"

#include <algorithm>
#include <exception>

#include <cmath>

#include "platform/core/Log.h"
#include "platform/image/ImageCodec.h"
#include "platform/model/Model.h"
#include "platform/render/Render.h"

namespace velmora {

namespace {

// Alpha in the picture does not count here, only the shader's name and the main colour. draw()
// asks this in both passes, so a mesh lands in exactly one of them.
bool transparent(const MeshRenderer& r) {
    const Material m = r.drawnMaterial();
    return m.shader.find("Transparent") != std::string::npos || m.mainColor().a < 1;
}

Model readModel(const std::string& path) {
    if (path.ends_with(".glb")) return loadGltfModel(path);
    Model matt{loadObjMesh(path), {}};
    matt.material.metallic = 0;
    return matt;
}

gl::Texture pictureTexture(const std::vector<std::uint8_t>& encoded) {
    // No bytes give a handle with id 0, which drawOne() reads as no picture.
    return encoded.empty() ? gl::Texture() : makeTexture(decodeImage(encoded));
}

GpuModel upload(const Model& model) {
    return {uploadMesh(model.mesh),
            pictureTexture(model.material.baseColorPicture),
            pictureTexture(model.material.metallicRoughnessPicture),
            model.material.baseColor,
            model.material.metallic,
            model.material.roughness};
}

// The scene's colours are sRGB; a glTF colour factor is linear.
float srgbOf(float linear) {
    // A linear 0.5 becomes about 0.735; the straight segment covers the values near black.
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1 / 2.4f) - 0.055f;
}

// Where the viewer of `projection` stands: the point it sends to infinity, or for a
// projection without perspective the direction it looks from.
glm::vec4 eyeOf(const glm::mat4& projection) {
    // At the eye of a perspective, clip x, y and w are all 0, so (0, 0, 1, 0) maps back to it. For
    // the plain glm::perspective the result is the origin.
    const glm::vec4 e = glm::inverse(projection) * glm::vec4(0, 0, 1, 0);
    if (std::abs(e.w) > 1e-9f) return {glm::vec3(e) / e.w, 1};
    // The unprojected vector points into the depth, away from the viewer, so it is negated.
    return {-glm::normalize(glm::vec3(e)), 0};
}

}  // namespace

MeshPass::MeshPass(const Painter& painter, TextureCache& textures, std::string dataDir)
    : painter_(painter), textures_(textures), dataDir_(std::move(dataDir)) {}

const GpuModel* MeshPass::modelOf(const std::string& name, const Log& log) {
    auto it = models_.find(name);
    if (it == models_.end()) {
        std::optional<GpuModel> loaded;
        try {
            const std::string path = !name.empty() && name.front() == '/' ? name : dataDir_ + "/" + name;
            loaded = upload(readModel(path));
        } catch (const std::exception& e) {
            log.write(e.what());
        }
        // A failure is stored too, as an empty optional, so a broken file is neither read nor
        // logged again. Pointers handed out stay valid as more models load, since std::map does
        // not move its entries.
        it = models_.emplace(name, std::move(loaded)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void MeshPass::drawOne(const MeshDraw& d, const glm::mat4& projection, const Log& log) {
    const std::string& name = d.renderer->mesh;
    const bool builtIn = name == "quad" || name == "cube";
    // matt_ has no pictures, a white factor, metallic 0 and roughness 1, so the code below needs
    // no special case for built-in shapes.
    const GpuModel* model = builtIn ? &matt_ : modelOf(name, log);
    if (model == nullptr) return;
    const GpuMesh& mesh = name == "quad" ? painter_.quad : name == "cube" ? painter_.cube : model->mesh;
    const Material m = d.renderer->drawnMaterial();
    const ShaderKind kind = shaderKindOf(m.shader);
    const ShaderProgram& s = kind == ShaderKind::Chroma ? painter_.chroma
                             : kind == ShaderKind::Lit  ? painter_.lit
                                                        : painter_.unlit;
    if (kind == ShaderKind::Chroma) {
        // glUniform calls act on the program in use, so it must be bound before they are made.
        glUseProgram(s.program.id());
        const Color key = m.color("_MaskCol");
        glUniform4f(s.maskColor, key.r, key.g, key.b, key.a);
        glUniform1f(s.sensitivity, m.floatValue("_Sensitivity"));
        glUniform1f(s.smooth, m.floatValue("_Smooth"));
    }
    Color color = m.mainColor();
    if (kind == ShaderKind::Lit) {
        glUseProgram(s.program.id());
        glUniform1f(s.metallic, model->metallic);
        glUniform1f(s.roughness, model->roughness);
        glUniform4f(s.eye, eye_.x, eye_.y, eye_.z, eye_.w);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D,
                      model->metallicRoughness.id() ? model->metallicRoughness.id() : painter_.white.id());
        glUniform1i(s.metallicRoughness, 1);
        const Color f = model->baseColorFactor;
        // The factor is brought to sRGB before it multiplies the scene's colour: 0.8 with a factor
        // of 0.5 gives 0.8 * 0.735 = 0.588. Alpha is no colour and multiplies as it is.
        color = {color.r * srgbOf(f.r), color.g * srgbOf(f.g), color.b * srgbOf(f.b), color.a * f.a};
    }
    const TexturePtr picture = m.texture("_MainTex");
    const GLuint texture =
        !picture && model->baseColor.id() ? model->baseColor.id() : textures_.textureOf(picture, painter_.white.id());
    if (texture) painter_.mesh(s, mesh, projection * d.model, d.model, texture, color);
}

void MeshPass::draw(const std::vector<MeshDraw>& meshes, const glm::mat4& projection, const Log& log) {
    eye_ = eyeOf(projection);
    for (const MeshDraw& d : meshes) {
        if (!transparent(*d.renderer)) drawOne(d, projection, log);
    }
    std::vector<const MeshDraw*> blended;
    for (const MeshDraw& d : meshes) {
        if (transparent(*d.renderer)) blended.push_back(&d);
    }
    // The most negative depth is the farthest and comes first. The stable sort keeps the list's
    // order for equal depths, so meshes in one plane do not swap places between frames.
    std::stable_sort(blended.begin(), blended.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    // Blended meshes are still tested against the opaque ones but do not hide each other, even
    // where sorting by origin misjudges an overlap.
    glDepthMask(GL_FALSE);
    for (const MeshDraw* d : blended) drawOne(*d, projection, log);
}

}  // namespace velmora
