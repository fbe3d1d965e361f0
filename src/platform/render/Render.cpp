/*
 * Looks up material parameters by name, with white, null or zero for a missing one, and works out
 * the material a renderer is drawn with.
 */
#include "platform/render/Render.h"

namespace velmora {

Color Material::color(std::string_view name) const {
    auto it = colors.find(name);
    return it == colors.end() ? Color{1, 1, 1, 1} : it->second;
}

TexturePtr Material::texture(std::string_view name) const {
    auto it = textures.find(name);
    return it == textures.end() ? nullptr : it->second;
}

float Material::floatValue(std::string_view name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}

Material Renderer::drawnMaterial() const {
    if (material_) return *material_;
    Material m;
    m.shader = shader;
    m.setMainColor(color);
    if (texture) m.setTexture("_MainTex", texture);
    return m;
}

// Once the copy exists, drawnMaterial returns it and later changes to the renderer's own shader,
// color and texture fields no longer show.
Material& Renderer::material() {
    if (!material_) material_ = std::make_unique<Material>(drawnMaterial());
    return *material_;
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.field("mesh", &MeshRenderer::mesh)
        .field("shader", &MeshRenderer::shader)
        .field("color", &MeshRenderer::color)
        .field("texture", &MeshRenderer::texture);
}

}  // namespace velmora
