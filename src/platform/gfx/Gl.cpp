/*
 * Gives GL's delete calls the form the owning handles need and builds shader programs. The
 * wrappers exist because libepoxy's entry points are function pointers filled in at run time,
 * which cannot be template arguments. link() compiles both stages through compile(), joins them
 * and returns the program as an owner; a compile or link failure leaves as an exception. A GL
 * context must be current throughout.
 */
#include "platform/gfx/Gl.h"

#include <vector>

#include "platform/core/Error.h"

namespace velmora::gl {

void deleteTexture(GLuint id) { glDeleteTextures(1, &id); }
void deleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
void deleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
void deleteFramebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
void deleteRenderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }
void deleteProgram(GLuint id) { glDeleteProgram(id); }

namespace {

GLuint compile(GLenum kind, const std::string& source, const std::string& label) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The extra zeroed byte keeps the log a valid C string even when the reported length is 0.
        std::vector<char> log(static_cast<std::size_t>(length) + 1);
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        throw Error("shader " + label + " does not compile: " + log.data());
    }
    return shader;
}

}  // namespace

Program link(const std::string& vertexSource, const std::string& fragmentSource, const std::string& label) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, label);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, label);
    Program program(glCreateProgram());
    glAttachShader(program.id(), vs);
    glAttachShader(program.id(), fs);
    glLinkProgram(program.id());
    // GL keeps a deleted shader alive while it is attached, so both now go away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<std::size_t>(length) + 1);
        glGetProgramInfoLog(program.id(), length, nullptr, log.data());
        throw Error("shader " + label + " does not link: " + log.data());
    }
    return program;
}

}  // namespace velmora::gl
