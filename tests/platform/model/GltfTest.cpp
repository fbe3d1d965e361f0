// glTF binaries as the content pipeline writes them and as a broken or hostile file may be:
// the shipped models load with their materials, node transforms place the triangles, and
// a file that lies about its data is refused with an error naming it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/core/Error.h"
#include "platform/image/ImageCodec.h"
#include "platform/model/Model.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

std::string shipped(const std::string& name) { return std::string(VELMORA_SOURCE_DIR) + "/content/" + name; }

// A glTF binary of a JSON chunk and a binary chunk, each padded to four bytes.
std::string writeGlb(const std::string& name, std::string json, std::string bin) {
    json.append((4 - json.size() % 4) % 4, ' ');
    bin.append((4 - bin.size() % 4) % 4, '\0');
    std::string out;
    auto word = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    out += "glTF";
    word(2);
    word(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    word(static_cast<std::uint32_t>(json.size()));
    out += "JSON" + json;
    word(static_cast<std::uint32_t>(bin.size()));
    out += std::string("BIN\0", 4) + bin;
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/model-" + name + ".glb";
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

template <typename T>
std::string bytesOf(std::initializer_list<T> values) {
    std::string out(values.size() * sizeof(T), '\0');
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// One triangle in the x-y plane with texture coordinates and 16-bit indices, under a node
// moved by +2 in x and turned a quarter about y (so its face turns from +z to +x); a fourth
// index, 7, pads the indices and points past the vertices.
const std::string kTriangleBin = bytesOf<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}) + bytesOf<float>({0, 0, 1, 0, 0, 1}) +
                                 bytesOf<std::uint16_t>({0, 1, 2, 7});
std::string triangleJson(const std::string& indexCount = "3", const std::string& positionLength = "36") {
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0, "translation": [2, 0, 0], "rotation": [0, 0.70710678, 0, 0.70710678]}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.5, 0.25, 1, 1], "metallicFactor": 0.2,
                                              "roughnessFactor": 0.7}}],
      "buffers": [{"byteLength": 68}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
           positionLength + R"(}, {"buffer": 0, "byteOffset": 36, "byteLength": 24},
                      {"buffer": 0, "byteOffset": 60, "byteLength": 8}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"},
                    {"bufferView": 2, "componentType": 5123, "count": )" +
           indexCount + R"(, "type": "SCALAR"}]})";
}

TEST(Gltf, PlacesTrianglesByTheirNodeAndKeepsTheMaterial) {
    const Model model = loadGltfModel(writeGlb("triangle", triangleJson(), kTriangleBin));
    ASSERT_EQ(model.mesh.vertices.size(), 3u);
    const Vertex& right = model.mesh.vertices[1];  // (1, 0, 0) turned to (0, 0, -1), then moved
    EXPECT_NEAR(right.x, 2, 1e-5);
    EXPECT_NEAR(right.z, -1, 1e-5);
    // glTF's rows run top first as the app's do: v is kept as written.
    EXPECT_FLOAT_EQ(model.mesh.vertices[2].v, 1);
    for (const Vertex& v : model.mesh.vertices) {  // no normals in the file: the face's own, turned
        EXPECT_NEAR(v.nx, 1, 1e-5);
        EXPECT_NEAR(v.nz, 0, 1e-5);
    }
    EXPECT_EQ(model.material.baseColor, (Color{0.5f, 0.25f, 1, 1}));
    EXPECT_FLOAT_EQ(model.material.metallic, 0.2f);
    EXPECT_FLOAT_EQ(model.material.roughness, 0.7f);
    EXPECT_TRUE(model.material.baseColorPicture.empty());
}

TEST(Gltf, RefusesFilesThatLieAboutTheirData) {
    struct Case {
        const char* name;
        std::string json;
        const char* why;
    };
    const Case cases[] = {
        {"index-past-vertices", triangleJson("4"), "index points past"},
        {"accessor-past-view", triangleJson("3", "24"), "past its buffer"},
        {"no-triangles", R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": []}]})", "no triangles"},
        {"node-cycle", R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [{"children": [0]}]})",
         "reached twice"},
    };
    for (const Case& c : cases) {
        const std::string path = writeGlb(c.name, c.json, kTriangleBin);
        try {
            loadGltfModel(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(path)) << c.name;
            EXPECT_THAT(e.what(), HasSubstr(c.why)) << c.name;
        }
    }
    EXPECT_THROW(loadGltfModel(shipped("targets/Coaster.jpg")), Error);
    EXPECT_THROW(loadGltfModel(shipped("models/Missing.glb")), Error);
}

// The pipeline's models: lit surfaces need unit normals, and the vehicles carry their
// pictures, which the app's own decoder reads.
TEST(Gltf, ShippedModelsLoadWithNormalsAndPictures) {
    for (const char* name : {"models/Brisko.glb", "models/Kelvaro.glb", "coaster/Coaster.glb", "coaster/Q1.glb",
                             "coaster/Q2.glb", "coaster/Q3.glb", "coaster/Q4.glb"}) {
        SCOPED_TRACE(name);
        const Model model = loadGltfModel(shipped(name));
        ASSERT_GT(model.mesh.vertices.size(), 30u);
        for (const Vertex& v : model.mesh.vertices) {
            ASSERT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1, 1e-3);
            ASSERT_TRUE(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1);
        }
        if (std::string(name).starts_with("models/")) {
            EXPECT_GT(decodeImage(model.material.baseColorPicture).width, 0);
            EXPECT_GT(decodeImage(model.material.metallicRoughnessPicture).width, 0);
        }
    }
}

}  // namespace
