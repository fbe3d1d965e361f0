#pragma once
// Models as the app draws and collides them: triangles with texture coordinates and normals,
// and a physically based material (glTF's metallic-roughness model). Texture rows run top
// first, so v = 0 is the top.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Math.h"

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

// glTF's metallic-roughness material. The pictures are kept encoded (PNG or JPEG, as the
// file stores them) for the drawing side to decode; empty when the material has none. The
// base colour picture is sRGB; the metallic-roughness one holds roughness in green and
// metalness in blue, each multiplied by its factor.
struct PbrMaterial {
    Color baseColor{1, 1, 1, 1};  // linear
    float metallic = 1;
    float roughness = 1;
    std::vector<std::uint8_t> baseColorPicture;
    std::vector<std::uint8_t> metallicRoughnessPicture;
};

struct Model {
    MeshData mesh;
    PbrMaterial material;
};

// A glTF 2.0 binary (.glb): every triangle primitive of the default scene's nodes, placed by
// the node transforms, with the first primitive's material for the whole model. An Error
// naming the file when it cannot be read or holds no triangles.
Model loadGltfModel(const std::string& path);

}  // namespace velmora
