/*
 * Uploads meshes and pixels into GL objects and draws them with one shared sequence of calls. Each
 * draw sets its program, uniforms, texture and vertex array anew, and a rectangle is just the unit
 * quad stretched by its matrix. Blending, depth test and framebuffer stay as the caller set them,
 * while the bindings made for a draw are left in place afterwards.
 */
#include "platform/gfx/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace velmora {

GpuMesh uploadMesh(const MeshData& data) {
    GpuMesh mesh;
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    mesh.vao = gl::VertexArray(id);
    glGenBuffers(1, &id);
    mesh.vbo = gl::Buffer(id);
    glBindVertexArray(mesh.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
    // Locations 0, 1 and 2 are position, texture coordinates and normal; the shaders' inputs must
    // sit at the same numbers. The vertex array records this layout together with the buffer, so
    // drawing needs only the array bound.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glBindVertexArray(0);
    mesh.count = static_cast<GLsizei>(data.vertices.size());
    return mesh;
}

gl::Texture makeTexture(int width, int height, const std::uint8_t* rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    gl::Texture texture(id);
    glBindTexture(GL_TEXTURE_2D, id);
    // GL's default minifying filter reads mipmaps; with none uploaded the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return texture;
}
gl::Texture makeTexture(const Pixels& pixels) { return makeTexture(pixels.width, pixels.height, pixels.rgba.data()); }

glm::mat4 rectMatrix(const Rect& r) {
    // Scales first, then moves to the centre: for {100, 50, 200, 80} the quad's corner (-0.5,
    // -0.5) becomes (-100, -40) and lands at (100, 50).
    return glm::scale(glm::translate(glm::mat4(1), {r.x + r.width / 2, r.y + r.height / 2, 0}), {r.width, r.height, 1});
}

Vec2 project(const glm::mat4& toClip, float x, float y, int width, int height) {
    const glm::vec4 clip = toClip * glm::vec4(x, y, 0, 1);
    // Keeps the division finite for a point level with the eye. A clearly negative w, from a point
    // behind the eye, passes through and gives a mirrored position.
    const float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
    return {(clip.x / w * 0.5f + 0.5f) * static_cast<float>(width),
            (clip.y / w * 0.5f + 0.5f) * static_cast<float>(height)};
}

int largestTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // If the query fails, `side` is still 0 and 2048 is returned.
    return std::max(side, 2048);
}

Painter::Painter()
    : unlit(makeShader(ShaderKind::Unlit)),
      chroma(makeShader(ShaderKind::Chroma)),
      lit(makeShader(ShaderKind::Lit)),
      quad(uploadMesh(quadMesh())),
      cube(uploadMesh(cubeMesh())),
      white(makeTexture(Pixels{1, 1, {255, 255, 255, 255}})) {}

void Painter::mesh(const ShaderProgram& s, const GpuMesh& mesh, const glm::mat4& mvp, const glm::mat4& model,
                   GLuint texture, Color color, glm::vec3 round) const {
    // glUniform calls act on the program in use, so this comes before them.
    glUseProgram(s.program.id());
    glUniform3f(s.round, round.x, round.y, round.z);
    glUniformMatrix4fv(s.mvp, 1, GL_FALSE, glm::value_ptr(mvp));
    glUniformMatrix4fv(s.model, 1, GL_FALSE, glm::value_ptr(model));
    glUniform4f(s.color, color.r, color.g, color.b, color.a);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(s.texture, 0);
    glBindVertexArray(mesh.vao.id());
    glDrawArrays(GL_TRIANGLES, 0, mesh.count);
}

void Painter::rect(const glm::mat4& toClip, const Rect& r, GLuint texture, Color color) const {
    if (color.a <= 0 || r.width <= 0 || r.height <= 0) return;
    const glm::mat4 model = rectMatrix(r);
    mesh(unlit, quad, toClip * model, model, texture, color);
}

}  // namespace velmora
