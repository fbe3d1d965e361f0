// Any bytes as a baked clip's JSON over a 16x16 sheet: parsed or refused, and every frame
// it lists is cut out of the sheet or refused, never read past it.
//   build-fuzz/fuzz/fuzz_clip fuzz/corpus/clip
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "platform/clips/BakedClip.h"
#include "platform/core/Error.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto sheet =
        std::make_shared<Texture>("sheet.png", Pixels{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 7)});
    try {
        const ClipSheet clip = ClipSheet::parse("clip.json", std::string(fuzz::bytesOf(data, size)),
                                                [](const std::string&) { return sheet; });
        for (const ClipSheet::Range& range : clip.sequences) (void)clip.sequence(range.name);
        for (int frame = 0; frame < static_cast<int>(std::min<std::size_t>(clip.frames.size(), 64)); ++frame) {
            try {
                const Pixels cut = clip.cut(frame);
                if (cut.rgba.size() != static_cast<std::size_t>(cut.width) * cut.height * 4) std::abort();
            } catch (const Error&) {
            }
        }
    } catch (const Error&) {
    }
    return 0;
}
