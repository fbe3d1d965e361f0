#pragma once
// What is drawn and what collides, as state the app switches; the window draws it.
// A material is a shader by name with colour, texture and float parameters by name.
#include <map>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Texture.h"

namespace velmora {

class Material {
public:
    std::string shader = "Unlit/Texture";
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, TexturePtr, std::less<>> textures;
    std::map<std::string, float, std::less<>> floats;

    void setColor(const std::string& name, Color c) { colors[name] = c; }
    void setTexture(const std::string& name, TexturePtr t) { textures[name] = std::move(t); }
    void setFloat(const std::string& name, float v) { floats[name] = v; }
    [[nodiscard]] Color color(std::string_view name) const;
    [[nodiscard]] TexturePtr texture(std::string_view name) const;
    [[nodiscard]] float floatValue(std::string_view name) const;

    // The main colour is the parameter "_Color", the main texture "_MainTex".
    [[nodiscard]] Color mainColor() const { return color("_Color"); }
    void setMainColor(Color c) { setColor("_Color", c); }
};

// Something drawn with a material. `material()` is this renderer's own instance: the
// first call copies the scene's material, so changes never reach other renderers.
class Renderer : public Component {
public:
    std::string shader = "Unlit/Texture";
    Color color{1, 1, 1, 1};
    TexturePtr texture;

    Material& material();
    [[nodiscard]] const Material* materialIfAny() const { return material_.get(); }
    // The material as drawn: the own instance once there is one, else the scene's values.
    [[nodiscard]] Material drawnMaterial() const;

private:
    std::unique_ptr<Material> material_;
};

// A mesh drawn at its object's pose: "quad" (1 x 1 in x-y, facing +z), "cube", or a model
// file under the data folder (a glTF binary, .glb, with its own material; or OBJ).
class MeshRenderer : public Renderer {
public:
    std::string mesh = "quad";

    static void describe(TypeBuilder<MeshRenderer>& t);
};

// Base of every collider kind; the physics service gives them shape and bodies.
class Collider : public Component {};

}  // namespace velmora
