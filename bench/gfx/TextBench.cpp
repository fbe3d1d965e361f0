// Reading rich-text colour tags: 1 MB of ordinary tagged text, and 1 MB of tags that never
// close (each must cost no more than a character of ordinary text).
//   build/bench/gfx/bench_text --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "platform/gfx/TextLayout.h"

using namespace velmora;

namespace {

std::string repeated(std::string_view piece) {
    std::string text;
    while (text.size() < (1u << 20)) text += piece;
    return text;
}

void ParseRichText(benchmark::State& state, std::string_view piece) {
    const std::string text = repeated(piece);
    for (auto _ : state) benchmark::DoNotOptimize(parseRichText(text, Color{1, 1, 1, 1}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(ParseRichText, tagged, "a <color=#ff0000ff>red</color> word ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseRichText, unclosed, "<color=")->Unit(benchmark::kMillisecond);

}  // namespace
