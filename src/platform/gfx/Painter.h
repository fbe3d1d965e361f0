#pragma once
// The GL primitives every pass draws with: the shader programs, the unit quad and cube, a
// white texture for plain colour, and the calls that put a mesh or a rectangle on screen.
// Owns those GL objects; needs a current OpenGL ES 3.0 context.
#include <cstdint>

#include <glm/glm.hpp>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/Meshes.h"
#include "platform/gfx/Shaders.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

struct GpuMesh {
    gl::VertexArray vao;
    gl::Buffer vbo;
    GLsizei count = 0;
};

[[nodiscard]] GpuMesh uploadMesh(const MeshData& data);
// An RGBA8 texture without mipmaps (they cost far more than a frame in software GL).
[[nodiscard]] gl::Texture makeTexture(int width, int height, const std::uint8_t* rgba);
[[nodiscard]] gl::Texture makeTexture(const Pixels& pixels);

// A quad over `r` in the unit quad mesh's terms.
[[nodiscard]] glm::mat4 rectMatrix(const Rect& r);
// Where (x, y) lands in a `width` x `height` framebuffer under `toClip`.
[[nodiscard]] Vec2 project(const glm::mat4& toClip, float x, float y, int width, int height);

// The GL's largest texture side, and at least what any GL ES 3 offers.
[[nodiscard]] int largestTextureSide();

class Painter {
public:
    Painter();

    // `round`: width, height and corner radius of a rounded rectangle to cut the quad to.
    void mesh(const ShaderProgram& shader, const GpuMesh& mesh, const glm::mat4& mvp, const glm::mat4& model,
              GLuint texture, Color color, glm::vec3 round = {}) const;
    void rect(const glm::mat4& toClip, const Rect& r, GLuint texture, Color color) const;

    ShaderProgram unlit, chroma, lit;
    GpuMesh quad, cube;
    gl::Texture white;
};

}  // namespace velmora
