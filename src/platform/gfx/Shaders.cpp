/*
 * Builds one GL program per material kind from a shared pair of shader texts and finds its
 * uniforms. A material's shader name is first mapped to a kind; the kind then picks a macro that
 * switches blocks of the fragment text on at compile time, so the kinds cannot drift apart in what
 * they share.
 */
#include "platform/gfx/Shaders.h"

namespace velmora {

namespace {

constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec3 aNormal;
uniform mat4 uMvp;
uniform mat4 uModel;
out vec2 vUv;
out vec3 vNormal;
void main() {
    vUv = aUv;
    vNormal = mat3(uModel) * aNormal;
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// Has no #version line, since the macro must come between that and this text. The rounding takes
// vUv as running 0..1 across the quad: with uRound (100, 40, 10) the centre gives outside = -20
// and stays opaque, the very corner about 4.1 and vanishes, the edge itself 0 and half alpha. The
// floor under uSmooth keeps smoothstep's two edges apart, as equal ones are undefined.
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
out vec4 fragColor;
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
    float light = 0.35 + 0.65 * max(dot(n, normalize(vec3(0.3, 0.8, 0.6))), 0.0);
    color.rgb *= light;
#endif
    fragColor = color;
}
)";

}  // namespace

ShaderProgram makeShader(ShaderKind kind) {
    const char* define = kind == ShaderKind::Chroma ? "#define CHROMA\n"
                         : kind == ShaderKind::Lit  ? "#define LIT\n"
                                                    : "";
    const char* label = kind == ShaderKind::Chroma ? "chroma" : kind == ShaderKind::Lit ? "lit" : "unlit";
    ShaderProgram s;
    s.program = gl::link(kVertex, std::string("#version 300 es\n") + define + kFragment, label);
    const GLuint id = s.program.id();
    // A uniform the linked program does not use yields -1, which glUniform calls silently ignore;
    // the key colour's three are -1 except in Chroma.
    s.mvp = glGetUniformLocation(id, "uMvp");
    s.model = glGetUniformLocation(id, "uModel");
    s.color = glGetUniformLocation(id, "uColor");
    s.round = glGetUniformLocation(id, "uRound");
    s.texture = glGetUniformLocation(id, "uTexture");
    s.maskColor = glGetUniformLocation(id, "uMaskColor");
    s.sensitivity = glGetUniformLocation(id, "uSensitivity");
    s.smooth = glGetUniformLocation(id, "uSmooth");
    return s;
}

ShaderKind shaderKindOf(const std::string& shaderName) {
    // Must precede the prefix test, which this name would also pass.
    if (shaderName == "Unlit/Transparent Chroma") return ShaderKind::Chroma;
    // rfind from position 0 matches only at the start: "My/Unlit/A" is lit.
    if (shaderName.rfind("Unlit/", 0) == 0 || shaderName == "UI") return ShaderKind::Unlit;
    return ShaderKind::Lit;
}

}  // namespace velmora
