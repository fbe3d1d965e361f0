/*
 * Loads a binary glTF file into one flat list of triangle corners with a single material.
 * loadGltfModel() has tinygltf parse the file, then walks the nodes from the scene's roots down,
 * multiplying their matrices on the way, and addPrimitive() places each triangle in model space.
 * Reader stands between that walk and the raw data: it looks up indices, checks byte ranges and
 * throws an Error naming the file when something does not fit. The material is that of the first
 * primitive the walk meets.
 */
#include <cstring>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "platform/core/Error.h"
#include "platform/model/Model.h"

// The pictures stay encoded (the app decodes them with its own codecs) and a model reads
// nothing from outside its one file.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

namespace velmora {

namespace {

// Keeps an embedded picture's bytes as they are.
bool keepEncoded(tinygltf::Image* image, int, std::string*, std::string*, int, int, const unsigned char* bytes,
                 int size, void*) {
    // Returning true tells tinygltf that the picture is loaded; Reader::picture() hands out these
    // bytes later.
    image->image.assign(bytes, bytes + size);
    return true;
}

// Keeps a reference to the parsed file, and the element pointers it gives out point into that
// file's buffers. The file must outlive both and stay unchanged.
class Reader {
public:
    Reader(const tinygltf::Model& file, std::string path) : file_(file), path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw Error("cannot read the model " + path_ + ": " + what);
    }

    template <typename T>
    const T& at(const std::vector<T>& list, int index, const char* what) const {
        // tinygltf uses -1 for a reference that is absent. The sign is tested first, since the
        // cast would turn a negative index into a huge one.
        if (index < 0 || static_cast<std::size_t>(index) >= list.size())
            fail(std::string("no ") + what + " " + std::to_string(index));
        return list[static_cast<std::size_t>(index)];
    }

    // The bytes of each element of an accessor of `components` floats, bounds checked.
    std::vector<const unsigned char*> floats(int accessorIndex, int components) const {
        const tinygltf::Accessor& a = at(file_.accessors, accessorIndex, "accessor");
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || tinygltf::GetNumComponentsInType(a.type) != components)
            fail("an attribute is not " + std::to_string(components) + " floats");
        return elements(a, components * static_cast<int>(sizeof(float)));
    }

    std::vector<std::uint32_t> indices(const tinygltf::Primitive& p, std::size_t vertexCount) const {
        std::vector<std::uint32_t> out;
        // Without an index list the vertices are used in their order: 0, 1, 2 and so on.
        if (p.indices < 0) {
            for (std::size_t i = 0; i < vertexCount; ++i) out.push_back(static_cast<std::uint32_t>(i));
            return out;
        }
        const tinygltf::Accessor& a = at(file_.accessors, p.indices, "accessor");
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
        if (a.type != TINYGLTF_TYPE_SCALAR || (size != 1 && size != 2 && size != 4)) fail("indices of an unknown type");
        for (const unsigned char* e : elements(a, size)) {
            std::uint32_t value = 0;
            if (size == 1) value = *e;
            // glTF stores the low byte first: the bytes 2 and 1 give 2 + 256 = 258.
            if (size == 2) value = static_cast<std::uint32_t>(e[0] | e[1] << 8);
            if (size == 4) std::memcpy(&value, e, 4);
            // addPrimitive() looks up positions, normals and texture coordinates with these values
            // unchecked, so they have to be in range here.
            if (value >= vertexCount) fail("an index points past the vertices");
            out.push_back(value);
        }
        return out;
    }

    std::vector<std::uint8_t> picture(int textureIndex) const {
        // No texture is a valid case and gives an empty picture, unlike a texture whose image has
        // no bytes.
        if (textureIndex < 0) return {};
        const tinygltf::Texture& t = at(file_.textures, textureIndex, "texture");
        const tinygltf::Image& image = at(file_.images, t.source, "image");
        if (image.image.empty()) fail("picture " + std::to_string(t.source) + " is not embedded");
        return image.image;
    }

private:
    std::vector<const unsigned char*> elements(const tinygltf::Accessor& a, int elementSize) const {
        const tinygltf::BufferView& view = at(file_.bufferViews, a.bufferView, "buffer view");
        const tinygltf::Buffer& buffer = at(file_.buffers, view.buffer, "buffer");
        // A stride of 0 means the elements lie back to back, so it becomes the element's own size.
        const std::size_t stride = view.byteStride != 0 ? view.byteStride : static_cast<std::size_t>(elementSize);
        const std::size_t first = view.byteOffset + a.byteOffset;
        const std::size_t size = static_cast<std::size_t>(elementSize);
        // The last element needs only its own size, not a full stride: three elements of 12 bytes
        // at a stride of 32 take 2 * 32 + 12 = 76 bytes. An empty accessor skips the range test,
        // as count - 1 would wrap.
        if (stride < size || (a.count > 0 && (a.byteOffset + (a.count - 1) * stride + size > view.byteLength ||
                                              view.byteOffset + view.byteLength > buffer.data.size())))
            fail("an accessor reaches past its buffer");
        std::vector<const unsigned char*> out;
        out.reserve(a.count);
        for (std::size_t i = 0; i < a.count; ++i) out.push_back(buffer.data.data() + first + i * stride);
        return out;
    }

    const tinygltf::Model& file_;
    std::string path_;
};

// A node carries either a full matrix or separate parts, and a missing part changes nothing. The
// parts are multiplied as translation, rotation, scale, so a point is scaled first and moved last:
// with scale 2 and a move of 10 along x, x = 1 ends at 12.
glm::mat4 localMatrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) return glm::make_mat4(node.matrix.data());
    glm::mat4 m(1.0f);
    if (node.translation.size() == 3) m = glm::translate(m, glm::vec3(glm::make_vec3(node.translation.data())));
    if (node.rotation.size() == 4) {
        const auto& q = node.rotation;  // x, y, z, w
        // glm's constructor takes w first, while the file has it last.
        m *= glm::mat4_cast(glm::quat(static_cast<float>(q[3]), static_cast<float>(q[0]), static_cast<float>(q[1]),
                                      static_cast<float>(q[2])));
    }
    if (node.scale.size() == 3) m = glm::scale(m, glm::vec3(glm::make_vec3(node.scale.data())));
    return m;
}

Vec3 readVec3(const unsigned char* bytes) {
    float v[3];
    // Copied bytewise, as the address inside the buffer need not be aligned for a float.
    std::memcpy(v, bytes, sizeof v);
    return {v[0], v[1], v[2]};
}

void addPrimitive(const Reader& reader, const tinygltf::Primitive& p, const glm::mat4& toModel, MeshData& mesh) {
    if (p.mode != TINYGLTF_MODE_TRIANGLES) return;  // points and lines draw nothing here
    const auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end()) reader.fail("a primitive has no positions");
    const auto positions = reader.floats(position->second, 3);
    const auto normalAt = p.attributes.find("NORMAL");
    const auto uvAt = p.attributes.find("TEXCOORD_0");
    // An empty list stands for an attribute the primitive does not have; the loop below tests for
    // that.
    const auto normals = normalAt != p.attributes.end() ? reader.floats(normalAt->second, 3) : decltype(positions){};
    const auto uvs = uvAt != p.attributes.end() ? reader.floats(uvAt->second, 2) : decltype(positions){};
    // One index picks from all the lists, so they must be equally long.
    if ((!normals.empty() && normals.size() != positions.size()) || (!uvs.empty() && uvs.size() != positions.size()))
        reader.fail("a primitive's attributes differ in length");
    // Normals need the inverse transpose to stay at right angles to a surface under uneven
    // scaling: a scale of (2, 1, 1) doubles a position's x but halves a normal's.
    const glm::mat3 toModelNormal = glm::transpose(glm::inverse(glm::mat3(toModel)));
    const auto indices = reader.indices(p, positions.size());
    // Indices left over after the last full triangle are ignored: 7 of them give two triangles.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        Vertex corners[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t index = indices[i + k];
            const Vec3 at = readVec3(positions[index]);
            const glm::vec4 placed = toModel * glm::vec4(at.x, at.y, at.z, 1);
            Vertex& v = corners[k];
            // Texture coordinates and normal start at zero; the coordinates stay so when the file
            // has none.
            v = {placed.x, placed.y, placed.z, 0, 0, 0, 0, 0};
            if (!uvs.empty()) {
                float uv[2];
                std::memcpy(uv, uvs[index], sizeof uv);
                v.u = uv[0];
                v.v = uv[1];
            }
            if (!normals.empty()) {
                const Vec3 n = readVec3(normals[index]);
                const glm::vec3 turned = glm::normalize(toModelNormal * glm::vec3(n.x, n.y, n.z));
                v.nx = turned.x;
                v.ny = turned.y;
                v.nz = turned.z;
            }
        }
        // Without normals the triangle gets one flat normal from two of its edges: the corners
        // (0,0,0), (1,0,0), (0,1,0) give (0,0,1). It is taken from the placed corners, so it needs
        // no turning.
        if (normals.empty()) {
            const glm::vec3 a(corners[0].x, corners[0].y, corners[0].z);
            const glm::vec3 n = glm::cross(glm::vec3(corners[1].x, corners[1].y, corners[1].z) - a,
                                           glm::vec3(corners[2].x, corners[2].y, corners[2].z) - a);
            // A triangle without area has a cross product of length zero; it keeps the zero
            // normal, as normalizing would divide by zero.
            const glm::vec3 unit = glm::length(n) > 0 ? glm::normalize(n) : n;
            for (Vertex& v : corners) {
                v.nx = unit.x;
                v.ny = unit.y;
                v.nz = unit.z;
            }
        }
        mesh.vertices.insert(mesh.vertices.end(), corners, corners + 3);
    }
}

PbrMaterial materialOf(const Reader& reader, const tinygltf::Model& file, int index) {
    PbrMaterial m;
    // A primitive without a material gets the defaults of PbrMaterial.
    if (index < 0) return m;
    const tinygltf::PbrMetallicRoughness& pbr = reader.at(file.materials, index, "material").pbrMetallicRoughness;
    const auto& c = pbr.baseColorFactor;
    if (c.size() == 4)
        m.baseColor = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                       static_cast<float>(c[3])};
    m.metallic = static_cast<float>(pbr.metallicFactor);
    m.roughness = static_cast<float>(pbr.roughnessFactor);
    m.baseColorPicture = reader.picture(pbr.baseColorTexture.index);
    m.metallicRoughnessPicture = reader.picture(pbr.metallicRoughnessTexture.index);
    return m;
}

}  // namespace

Model loadGltfModel(const std::string& path) {
    tinygltf::TinyGLTF loader;
    // Has to be set before the load, which calls it for the embedded pictures.
    loader.SetImageLoader(keepEncoded, nullptr);
    tinygltf::Model file;
    std::string error;
    std::string warning;
    if (!loader.LoadBinaryFromFile(&file, &error, &warning, path))
        throw Error("cannot read the model " + path + ": " + (error.empty() ? "not a glTF binary" : error));
    const Reader reader(file, path);
    Model model;
    const tinygltf::Primitive* first = nullptr;
    // Each node once: a node listed twice (a cycle in a broken file) would never end.
    std::vector<bool> visited(file.nodes.size(), false);
    // A std::function, because the lambda has to call itself by name for the children.
    const std::function<void(int, const glm::mat4&)> visit = [&](int index, const glm::mat4& parent) {
        const tinygltf::Node& node = reader.at(file.nodes, index, "node");
        if (visited[static_cast<std::size_t>(index)])
            reader.fail("node " + std::to_string(index) + " is reached twice");
        // Marked before the children are visited, so a cycle 0, 1, 0 fails on the second arrival
        // at 0.
        visited[static_cast<std::size_t>(index)] = true;
        const glm::mat4 toModel = parent * localMatrix(node);
        if (node.mesh >= 0) {
            for (const tinygltf::Primitive& p : reader.at(file.meshes, node.mesh, "mesh").primitives) {
                if (first == nullptr) first = &p;
                addPrimitive(reader, p, toModel, model.mesh);
            }
        }
        for (int child : node.children) visit(child, toModel);
    };
    if (!file.scenes.empty()) {
        // A file that names no default scene has -1 here, and its first scene is used. With no
        // scenes at all nothing is visited and the check below throws.
        const int scene = file.defaultScene >= 0 ? file.defaultScene : 0;
        for (int root : reader.at(file.scenes, scene, "scene").nodes) visit(root, glm::mat4(1.0f));
    }
    // This also protects the next line: vertices exist only if a primitive was visited, so `first`
    // is not null after it.
    if (model.mesh.vertices.empty()) throw Error("the model " + path + " has no triangles");
    model.material = materialOf(reader, file, first->material);
    return model;
}

}  // namespace velmora
