/*
 * Two GLSL ES sources are turned into three programs: the vertex stage is shared, and the fragment
 * stage has CHROMA and LIT blocks that a #define switches on. A material's shader name picks the
 * kind, makeShader links the matching variant and looks its uniforms up once, and the draw code
 * then sets them through the stored locations. Linking and lookup need a current OpenGL ES
 * context. Nothing is cached here, so each makeShader call links a new program.
 */
#include "platform/gfx/Shaders.h"

namespace velmora {

namespace {

// The literal starts with #version on its very first characters, because GLSL ES accepts that
// directive only ahead of everything else. The out variables must keep the names and types of the
// fragment stage's in variables, or the link fails.
constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec3 aNormal;
uniform mat4 uMvp;
uniform mat4 uModel;
out vec2 vUv;
out vec3 vNormal;
out vec3 vPlace;
void main() {
    vUv = aUv;
    vNormal = mat3(uModel) * aNormal;
    vPlace = (uModel * vec4(aPosition, 1.0)).xyz;
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// Keying comes before the tint, so uColor cannot shift a pixel's distance to the key. With
// sensitivity 0.4 and smooth 0.1, distance 0.3 gives keep 0, 0.45 gives 0.5 and 0.5 gives 1; the
// floor on uSmooth keeps smoothstep's two edges apart. For uRound (100, 40, 10), the middle of the
// left edge has q (10, -10) and outside 0, so alpha is halved; the corner has q (10, 10) and
// outside about 4.1. The 0.05 roughness floor keeps a2 above zero, so the highlight never divides
// zero by zero.
constexpr const char* kFragment = R"(
precision highp float;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform vec3 uRound;  // a rounded rectangle: its width, height and corner radius; radius 0: none
#ifdef CHROMA
uniform vec4 uMaskColor;
uniform float uSensitivity;
uniform float uSmooth;
vec2 chroma(vec3 c) {
    return vec2(-0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b, 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b);
}
#endif
in vec2 vUv;
in vec3 vNormal;
in vec3 vPlace;
out vec4 fragColor;
#ifdef LIT
uniform sampler2D uMetallicRoughness;  // roughness in green, metalness in blue (glTF's layout)
uniform float uMetallic;
uniform float uRoughness;
uniform vec4 uEye;  // w 1: the viewer's place; w 0: the direction towards a far viewer
const float PI = 3.14159265;
// One sun from above the viewer's shoulder, and the sky's light from all around.
const vec3 kLightDirection = vec3(0.3, 0.8, 0.6);
const vec3 kLight = vec3(2.8);
const vec3 kSky = vec3(0.42, 0.44, 0.48);
const vec3 kGround = vec3(0.2, 0.19, 0.18);
vec3 linearOf(vec3 c) { return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c)); }
vec3 srgbOf(vec3 c) { return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c)); }
// Physically based shading, glTF's metallic-roughness model: a GGX highlight with Smith's
// shadowing and Schlick's Fresnel over a Lambert base, lit in linear light.
vec3 shade(vec3 albedo, vec3 n, float metallic, float roughness) {
    vec3 v = uEye.w > 0.5 ? normalize(uEye.xyz - vPlace) : normalize(uEye.xyz);
    vec3 l = normalize(kLightDirection);
    vec3 h = normalize(l + v);
    float nl = max(dot(n, l), 0.0), nv = max(dot(n, v), 1e-4), nh = max(dot(n, h), 0.0);
    vec3 f0 = mix(vec3(0.04), albedo, metallic);
    vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - max(dot(h, v), 0.0), 5.0);
    float a2 = pow(roughness, 4.0);
    float d = a2 / (PI * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
    float k = pow(roughness + 1.0, 2.0) / 8.0;
    float g = nl / (nl * (1.0 - k) + k) * nv / (nv * (1.0 - k) + k);
    vec3 specular = d * g * fresnel / max(4.0 * nl * nv, 1e-4);
    vec3 diffuse = (1.0 - fresnel) * (1.0 - metallic) * albedo / PI;
    vec3 ambient = mix(kGround, kSky, 0.5 + 0.5 * n.y) * ((1.0 - metallic) * albedo + f0 * (1.0 - 0.5 * roughness));
    return (diffuse + specular) * kLight * nl + ambient;
}
#endif
void main() {
    vec4 texel = texture(uTexture, vUv);
#ifdef CHROMA
    vec2 key = chroma(uMaskColor.rgb);
    float distanceToKey = distance(chroma(texel.rgb), key);
    float keep = smoothstep(uSensitivity, uSensitivity + max(uSmooth, 0.0001), distanceToKey);
    // Spill: the edge pixels are part key colour; desaturating them hides the fringe.
    float luma = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    texel.rgb = mix(vec3(luma), texel.rgb, mix(0.2, 1.0, keep));
    texel.a *= keep;
#endif
    vec4 color = texel * uColor;
    if (uRound.z > 0.0) {
        vec2 q = abs((vUv - 0.5) * uRound.xy) - (uRound.xy * 0.5 - vec2(uRound.z));
        float outside = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - uRound.z;
        color.a *= clamp(0.5 - outside / max(fwidth(outside), 0.0001), 0.0, 1.0);
    }
#ifdef LIT
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec4 surface = texture(uMetallicRoughness, vUv);
    float metallic = clamp(uMetallic * surface.b, 0.0, 1.0);
    float roughness = clamp(uRoughness * surface.g, 0.05, 1.0);
    color.rgb = srgbOf(clamp(shade(linearOf(color.rgb), n, metallic, roughness), 0.0, 1.0));
#endif
    fragColor = color;
}
)";

}  // namespace

ShaderProgram makeShader(ShaderKind kind) {
    // Unlit adds no define, which leaves both optional blocks out; no kind turns on both.
    const char* define = kind == ShaderKind::Chroma ? "#define CHROMA\n"
                         : kind == ShaderKind::Lit  ? "#define LIT\n"
                                                    : "";
    const char* label = kind == ShaderKind::Chroma ? "chroma" : kind == ShaderKind::Lit ? "lit" : "unlit";
    ShaderProgram s;
    // The order of the pieces matters: the version line first, then the define, then the body
    // whose #ifdef lines test it. kFragment therefore has no #version of its own, unlike kVertex.
    s.program = gl::link(kVertex, std::string("#version 300 es\n") + define + kFragment, label);
    const GLuint id = s.program.id();
    // A uniform the linked variant does not use gets location -1, and the glUniform calls silently
    // ignore -1. So one struct serves all three kinds, and a caller may set every field without
    // asking for the kind.
    s.mvp = glGetUniformLocation(id, "uMvp");
    s.model = glGetUniformLocation(id, "uModel");
    s.color = glGetUniformLocation(id, "uColor");
    s.round = glGetUniformLocation(id, "uRound");
    s.texture = glGetUniformLocation(id, "uTexture");
    s.maskColor = glGetUniformLocation(id, "uMaskColor");
    s.sensitivity = glGetUniformLocation(id, "uSensitivity");
    s.smooth = glGetUniformLocation(id, "uSmooth");
    s.metallicRoughness = glGetUniformLocation(id, "uMetallicRoughness");
    s.metallic = glGetUniformLocation(id, "uMetallic");
    s.roughness = glGetUniformLocation(id, "uRoughness");
    s.eye = glGetUniformLocation(id, "uEye");
    return s;
}

ShaderKind shaderKindOf(const std::string& shaderName) {
    // This exact match must come first, since the name also begins with "Unlit/" and the next test
    // would take it.
    if (shaderName == "Unlit/Transparent Chroma") return ShaderKind::Chroma;
    // Searching backwards from position 0 can match only at the start: "Unlit/Texture" is unlit,
    // while "Custom/Unlit/Texture" is not. "UI" has to be the whole name.
    if (shaderName.rfind("Unlit/", 0) == 0 || shaderName == "UI") return ShaderKind::Unlit;
    // An empty name or one in another letter case ends up here too.
    return ShaderKind::Lit;
}

}  // namespace velmora
