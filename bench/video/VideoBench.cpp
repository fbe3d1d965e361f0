// Decoding a 1280x720, 30 fps clip into a texture, on one core: frames per second and
// how many times faster than real time. The clip is made once with the ffmpeg command.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/Texture.h"
#include "platform/video/FfmpegDecoder.h"

using namespace velmora;

namespace {

const std::string& clip() {
    static const std::string path = [] {
        const std::string file = std::string(VELMORA_BINARY_DIR) + "/bench-video-720p.mp4";
        if (!std::filesystem::exists(file)) {
            const std::string make =
                "ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=5 "
                "-c:v libx264 -pix_fmt yuv420p '" +
                file + "'";
            if (std::system(make.c_str()) != 0) std::abort();
        }
        return file;
    }();
    return path;
}

void DecodeClipToTexture(benchmark::State& state) {
    const std::string& file = clip();  // made before timing starts
    Texture texture("bench", Pixels{});
    std::int64_t frames = 0;
    for (auto _ : state) {
        FfmpegDecoder decoder(file, "bench-video-720p.mp4");
        while (auto frame = decoder.next()) {
            texture.update(std::move(frame->pixels));
            ++frames;
        }
    }
    state.SetItemsProcessed(frames);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(frames) / 30.0, benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeClipToTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
