// Any bytes as a JPEG or PNG file: decoded into whole RGBA rows, or refused.
//   build-fuzz/fuzz/fuzz_image fuzz/corpus/image -rss_limit_mb=2560
#include <cstdint>
#include <cstdlib>

#include "platform/core/Error.h"
#include "platform/image/ImageCodec.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Pixels p = decodeImage({data, size});
        if (p.width <= 0 || p.height <= 0 || p.rgba.size() != static_cast<std::size_t>(p.width) * p.height * 4) {
            std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
