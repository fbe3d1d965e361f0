// Any bytes as an OBJ model: read into whole triangles for drawing, or refused.
//   build-fuzz/fuzz/fuzz_obj fuzz/corpus/obj
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "FuzzFiles.h"
#include "platform/core/Error.h"
#include "platform/gfx/Meshes.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::write("model.obj", fuzz::bytesOf(data, size));
    try {
        if (loadObjMesh(file).vertices.size() % 3 != 0) std::abort();
    } catch (const Error&) {
    }
    return 0;
}
