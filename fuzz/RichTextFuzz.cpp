// Any bytes as rich text: the runs hold the text without its colour tags, never more.
//   build-fuzz/fuzz/fuzz_richtext fuzz/corpus/richtext
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "platform/gfx/TextLayout.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t shown = 0;
    for (const TextRun& run : parseRichText(fuzz::bytesOf(data, size), Color{1, 1, 1, 1})) {
        if (run.text.empty()) std::abort();
        shown += run.text.size();
    }
    if (shown > size) std::abort();
    return 0;
}
