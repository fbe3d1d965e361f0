#pragma once
// Triangle meshes: the built-in "quad" (1 x 1 in x-y, facing +z) and "cube" (1 x 1 x 1),
// and OBJ files read with tinyobjloader. Texture rows run top first, so v = 0 is the top.
#include <cstddef>
#include <string>

#include "platform/model/Model.h"

namespace velmora {

MeshData quadMesh();
MeshData cubeMesh();
// A face with more corners is refused: triangulating one costs time by their square.
inline constexpr std::size_t kMostFaceCorners = 1024;

// Triangulated, with the file's normals or, without them, each face's own; an Error
// naming the file when it cannot be read.
MeshData loadObjMesh(const std::string& path);

}  // namespace velmora
