// Any bytes as a runner scenario on the shipped app: it runs, fails an expect or stops
// with an error line, never crashes. Counts of frames and seconds are kept small so that
// one input cannot stand for hours of frames.
//   build-fuzz/fuzz/fuzz_scenario fuzz/corpus/scenario -max_len=2048
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "FuzzFiles.h"
#include "app/Runner.h"

using namespace velmora;

namespace {

// Whether every number after "frames", "seconds" or "drag" is at most `most`.
bool shortRun(std::string_view text, long most) {
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.find("frames") == std::string::npos && line.find("seconds") == std::string::npos &&
            line.find("drag") == std::string::npos) {
            continue;
        }
        long number = 0;
        for (char c : line) {
            if (c >= '0' && c <= '9') {
                number = number * 10 + (c - '0');
                if (number > most) return false;
            } else {
                number = 0;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    if (!shortRun(text, 600)) return -1;  // not kept in the corpus
    static std::ostringstream out;
    static Transcript transcript{out};
    static const std::unique_ptr<App> app = [] {
        AppOptions options;
        options.dataDir = VELMORA_SOURCE_DIR;
        return std::make_unique<App>(options, App::Mode::Headless, transcript.observers());
    }();
    out.str({});
    Runner runner(*app, transcript, RunOptions{});
    const int code = runner.runText(std::string(text));
    if (code < 0 || code > 2) std::abort();
    return 0;
}
