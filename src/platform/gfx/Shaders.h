#pragma once
// The GLSL ES programs: one vertex stage, and a fragment stage per kind of material.
//   Unlit      "_MainTex" times "_Color", with its transparency (UI, "Unlit/Transparent",
//              "Unlit/Texture").
//   Chroma     as Unlit, and pixels near the key colour "_MaskCol" become transparent
//              ("Unlit/Transparent Chroma"): the distance of the two colours' CbCr
//              (BT.601 chroma, each in -0.5..0.5) below "_Sensitivity" is keyed out fully,
//              above "_Sensitivity" + "_Smooth" kept fully, and ramps smoothly between;
//              inside the ramp the pixel is desaturated, so the key's spill leaves no
//              coloured fringe.
//   Lit        "_MainTex" times "_Color" as the base colour of a physically based surface
//              (metalness and roughness from factors times a metallic-roughness picture)
//              under one sun from above the viewer and the sky's ambient light, in linear
//              light: the pictures and colours are sRGB, and so is what it writes.
// Each can cut a quad to a rounded rectangle with smooth edges (UI pictures).
#include "platform/gfx/Gl.h"

namespace velmora {

enum class ShaderKind { Unlit, Chroma, Lit };

struct ShaderProgram {
    gl::Program program;
    GLint mvp = -1, model = -1, color = -1, texture = -1, round = -1;
    GLint maskColor = -1, sensitivity = -1, smooth = -1;
    GLint metallicRoughness = -1, metallic = -1, roughness = -1, eye = -1;
};

ShaderProgram makeShader(ShaderKind kind);
// The kind a material's shader name asks for; any other name is drawn lit.
ShaderKind shaderKindOf(const std::string& shaderName);

}  // namespace velmora
