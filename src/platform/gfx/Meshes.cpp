/*
 * Builds triangle lists for the built-in shapes and for OBJ files. The vertices come in threes
 * without an index buffer, so shared corners are repeated. The shapes go through addFace();
 * loadObjMesh() reads the file into memory, checks its face sizes, lets tinyobj split the faces
 * and copies the corners through entry(), which checks each index against its list. A file that
 * yields no usable mesh ends in an Error naming its path.
 */
#include "platform/gfx/Meshes.h"

#include <fstream>
#include <sstream>

#include <tiny_obj_loader.h>

#include "platform/core/Error.h"
#include "platform/core/Math.h"

namespace velmora {

namespace {

// Two triangles over the corners a, b, c, d (counter-clockwise seen from the front).
void addFace(MeshData& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    // The v coordinate is 0 at the top of a picture, so a and b, the lower corners, get 1. The
    // normal is taken as given and has to agree with the order of the corners.
    const Vertex va{a.x, a.y, a.z, 0, 1, n.x, n.y, n.z};
    const Vertex vb{b.x, b.y, b.z, 1, 1, n.x, n.y, n.z};
    const Vertex vc{c.x, c.y, c.z, 1, 0, n.x, n.y, n.z};
    const Vertex vd{d.x, d.y, d.z, 0, 0, n.x, n.y, n.z};
    mesh.vertices.insert(mesh.vertices.end(), {va, vb, vc, va, vc, vd});
}

// A face's index may point anywhere: one past its list makes the model unreadable.
float entry(const std::vector<tinyobj::real_t>& values, std::size_t index, const std::string& path) {
    if (index >= values.size()) throw Error("cannot read the model " + path + ": a face refers past its vertex data");
    return values[index];
}

// The most corners of any face ("f" line) in an OBJ text, found in one pass: the reader's
// triangulation takes time by the square of a face's corners.
std::size_t mostFaceCorners(std::string_view text) {
    std::size_t most = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Without a final newline find() returns npos, the largest value, and min() turns it into
        // the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.size() > 1 && line[0] == 'f' && (line[1] == ' ' || line[1] == '\t')) {
            std::size_t corners = 0;
            for (std::size_t i = 1; i < line.size(); ++i) {
                // The carriage return counts as blank, or a line ending in a space and "\r\n"
                // would gain a corner.
                const bool blank = line[i] == ' ' || line[i] == '\t' || line[i] == '\r';
                // A corner starts where a character follows a blank: "f 1/1 2/2 3/3" has three.
                if (!blank && (line[i - 1] == ' ' || line[i - 1] == '\t')) ++corners;
            }
            most = std::max(most, corners);
        }
        start = end + 1;
    }
    return most;
}

}  // namespace

MeshData quadMesh() {
    MeshData mesh;
    // One unit on a side, centred on the origin and facing +z, so a scale gives the drawn size
    // directly.
    addFace(mesh, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1});
    return mesh;
}

MeshData cubeMesh() {
    MeshData mesh;
    // Each face lists its corners counter-clockwise as seen from outside, with the outward normal.
    // Faces share no vertices, which keeps the edges hard: 6 faces of 6 vertices make 36.
    const float h = 0.5f;
    addFace(mesh, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
    addFace(mesh, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
    addFace(mesh, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0});
    addFace(mesh, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
    addFace(mesh, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
    addFace(mesh, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    return mesh;
}

MeshData loadObjMesh(const std::string& path) {
    tinyobj::ObjReaderConfig config;
    // The loop below takes the indices in threes and relies on this.
    config.triangulate = true;
    config.vertex_color = false;
    config.mtl_search_path = "";  // materials come from the scene, not from .mtl files
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read the model " + path + ": it cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string obj = text.str();
    // Has to come before the parsing, because it is the parser's triangulation that a huge face
    // would slow down.
    if (mostFaceCorners(obj) > kMostFaceCorners) {
        throw Error("cannot read the model " + path + ": a face has more than " + std::to_string(kMostFaceCorners) +
                    " corners");
    }
    tinyobj::ObjReader reader;
    if (!reader.ParseFromString(obj, "", config)) {
        throw Error("cannot read the model " + path + ": " + reader.Error());
    }
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    MeshData mesh;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        const auto& indices = shape.mesh.indices;
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            Vertex corners[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const tinyobj::index_t& index = indices[i + k];
                Vertex& v = corners[k];
                // A missing index is -1; the cast and the multiplication wrap it to a huge number,
                // which entry() rejects like any other index past the end.
                const auto p = static_cast<std::size_t>(index.vertex_index) * 3;
                v = {};
                v.x = entry(attrib.vertices, p, path);
                v.y = entry(attrib.vertices, p + 1, path);
                v.z = entry(attrib.vertices, p + 2, path);
                if (index.texcoord_index >= 0) {
                    const auto t = static_cast<std::size_t>(index.texcoord_index) * 2;
                    v.u = entry(attrib.texcoords, t, path);
                    // OBJ counts v from the bottom, pictures here from the top: 0.25 becomes 0.75.
                    // A corner without coordinates keeps 0, 0.
                    v.v = 1.0f - entry(attrib.texcoords, t + 1, path);
                }
                if (index.normal_index >= 0) {
                    const auto n = static_cast<std::size_t>(index.normal_index) * 3;
                    v.nx = entry(attrib.normals, n, path);
                    v.ny = entry(attrib.normals, n + 1, path);
                    v.nz = entry(attrib.normals, n + 2, path);
                }
            }
            // The first corner decides for the triangle: without a normal there, all three get the
            // flat one. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), towards the side from
            // which they run counter-clockwise.
            if (indices[i].normal_index < 0) {
                const Vec3 a{corners[0].x, corners[0].y, corners[0].z};
                const Vec3 b{corners[1].x, corners[1].y, corners[1].z};
                const Vec3 c{corners[2].x, corners[2].y, corners[2].z};
                Vec3 n = cross(b - a, c - a);
                const float length = n.length();
                // A triangle without area has length 0 and keeps a zero normal; dividing would
                // fill it with NaN.
                if (length > 0) n = n * (1.0f / length);
                for (Vertex& v : corners) {
                    v.nx = n.x;
                    v.ny = n.y;
                    v.nz = n.z;
                }
            }
            mesh.vertices.insert(mesh.vertices.end(), corners, corners + 3);
        }
    }
    // A file with points but no faces can parse without an error, so an empty result is checked by
    // itself.
    if (mesh.vertices.empty()) throw Error("the model " + path + " has no faces");
    return mesh;
}

}  // namespace velmora
