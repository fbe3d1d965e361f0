#pragma once
// Triangle meshes: the built-in "quad" (1 x 1 in x-y, facing +z) and "cube" (1 x 1 x 1),
// and OBJ files read with tinyobjloader. Texture rows run top first, so v = 0 is the top.
#include <string>
#include <vector>

namespace velmora {

struct Vertex {
    float x, y, z;
    float u, v;
    float nx, ny, nz;
};

// Three vertices per triangle.
struct MeshData {
    std::vector<Vertex> vertices;
};

MeshData quadMesh();
MeshData cubeMesh();
// Triangulated, with the file's normals or, without them, each face's own; an Error
// naming the file when it cannot be read.
MeshData loadObjMesh(const std::string& path);

}  // namespace velmora
