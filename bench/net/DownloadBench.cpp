// The news downloads of the real Menu scene against a loopback server that adds 1 ms to
// every response, with the frame loop running free (no frame pacing):
//   MenuDownloads: from the menu's load until all twelve downloads are in, as a ratio to
//     the floor of each kind: six frames plus the round trips of that kind's six files,
//     fetched one after another by the same client on its open connection right after
//     the run.
//     The loop sleeps as the window's does when no frame is due, until the web client
//     hands something back; the medians over the iterations are reported. both_ratio
//     sets the whole run against the six pairs of files fetched side by side: what the
//     frames and the app (the pictures' decoding among it) add, once the two streams'
//     slowing each other on two processors is taken out.
//   FrameStepWhileDecoding: the longest main-thread frame step while six 1600x1200 JPEG
//     pictures download and decode, until the last has its pixels; beside it the longest
//     step's processor time on the main thread (what is left once the scheduler's share of
//     a loaded machine is taken out).
//   build-news/bench/net/bench_net --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <mutex>

#include "app/Modules.h"
#include "fixtures/NewsServer.h"
#include "news/DownloadArticles.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/image/ImageCodec.h"
#include "platform/net/CurlWeb.h"
#include "platform/net/Reachability.h"
#include "platform/system/RecordingUrlOpener.h"

using namespace velmora;
using namespace velmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kFrame = 1.0 / 60;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the calling thread.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Settings settingsWith(const std::string& textUrl) {
    static const SettingsSchema schema = [] {
        SettingsSchema s;
        declareAllSettings(s);
        return s;
    }();
    return Settings::loadFiles(schema,
                               {VELMORA_SOURCE_DIR "/config/settings.toml", VELMORA_SOURCE_DIR "/content/agency.toml"},
                               {"news.text_url=" + textUrl}, VELMORA_SOURCE_DIR);
}

// The window's wait for events, for a frame loop without a window: raised from any thread,
// it ends the loop's sleep.
class Wakeup {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        woken_.notify_one();
    }
    void sleep(double seconds) {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return raised_; });
        raised_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool raised_ = false;
};

// The Menu scene with the real web client and fixed stand-ins for the rest.
struct MenuRun {
    explicit MenuRun(const std::string& textUrl)
        : settings(settingsWith(textUrl)), web(CurlWebOptions{.onHandBack = [this] { wakeup.raise(); }}) {
        registerAllComponents(registry);
        engine.services().provide<Settings>(settings);
        engine.services().provide<Web>(web);
        engine.services().provide<Network>(network);
        engine.services().provide<UrlOpener>(opener);
        engine.addFrameService(Engine::Phase::Async, [this] { web.poll(); });
        engine.addWorkUnderWay([this] { return web.decoding() > 0; });
        engine.scenes().setBuilder([this](Engine& e, const std::string& name) {
            return loadScene(e, SceneSources{registry, assets, &settings}, "scenes/" + name + ".json");
        });
    }
    DownloadArticles& news() { return *engine.scenes().current().find("Managers")->get<DownloadArticles>(); }
    // One frame of the window's loop without its drawing: `look` runs right after the step;
    // after a frame that changed nothing, the loop sleeps until the next one is due (at
    // most a second) or the web client wakes it.
    template <class F>
    void frame(F&& look) {
        const std::uint64_t activity = engine.activity();
        engine.step(kFrame);
        look();
        if (engine.activity() == activity) wakeup.sleep(std::min(engine.secondsUntilDue(), 1.0));
    }

    Wakeup wakeup;
    ComponentRegistry registry;
    Settings settings;
    Assets assets{VELMORA_SOURCE_DIR, decodeImageFile};
    CurlWeb web;
    FixedNetwork network;
    RecordingUrlOpener opener;
    Engine engine;
};

// A GET of `url` by itself, bytes only, woken as the run's frame loop is.
double roundTrip(MenuRun& run, const std::string& url) {
    const auto start = Clock::now();
    auto request = run.web.getText(url);
    for (run.web.poll(); !request->isDone(); run.web.poll()) run.wakeup.sleep(1);
    return seconds(Clock::now() - start);
}

// The floor's round trips: one kind's six files (".txt" or ".jpg") fetched one after
// another with nothing else under way.
double roundTrips(MenuRun& run, const NewsServer& server, const std::string& extension) {
    double sum = 0;
    for (int n = 1; n <= 6; ++n) sum += roundTrip(run, server.url("/news/" + std::to_string(n) + extension));
    return sum;
}

// File n of both kinds fetched side by side, for n = 1 to 6 one after another: the floor
// of the two streams as the menu runs them, each trip slowed by the other.
double pairedTrips(MenuRun& run, const NewsServer& server) {
    const auto start = Clock::now();
    for (int n = 1; n <= 6; ++n) {
        auto text = run.web.getText(server.url("/news/" + std::to_string(n) + ".txt"));
        auto picture = run.web.getText(server.url("/news/" + std::to_string(n) + ".jpg"));
        for (run.web.poll(); !text->isDone() || !picture->isDone(); run.web.poll()) run.wakeup.sleep(1);
    }
    return seconds(Clock::now() - start);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The median time of decoding one picture.
double decodeTime(const std::string& bytes) {
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(decodeImage(data));
        times.push_back(seconds(Clock::now() - start));
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

void MenuDownloads(benchmark::State& state) {
    NewsServer server(std::chrono::milliseconds(1));
    for (int n = 1; n <= 6; ++n) {
        for (const char* extension : {".txt", ".jpg"}) {
            const std::string name = std::to_string(n) + extension;
            server.serve("/news/" + name, readFile(VELMORA_SOURCE_DIR "/content/news/" + name),
                         extension == std::string(".jpg") ? "image/jpeg" : "text/plain");
        }
    }
    MenuRun run(server.url("/news/"));
    const double decode = decodeTime(readFile(VELMORA_SOURCE_DIR "/content/news/1.jpg"));
    std::vector<double> textRatios, pictureRatios, pairRatios, textTrips, pictureTrips, pairTrips, frameTimes;
    for (auto _ : state) {
        const auto loadStart = Clock::now();
        run.engine.scenes().load("Menu");
        // The clock starts once the scene is live: reading its file is no part of the downloads.
        const auto start = Clock::now();
        state.counters["load_ms"] = seconds(start - loadStart) * 1e3;
        Clock::time_point textsIn{}, picturesIn{};
        int frames = 0;
        while (textsIn == Clock::time_point{} || picturesIn == Clock::time_point{}) {
            run.frame([&] {
                ++frames;
                if (textsIn == Clock::time_point{} && run.news().ArticleText.size() == 6) textsIn = Clock::now();
                if (picturesIn == Clock::time_point{} && run.news().ArticleImage.size() == 6) picturesIn = Clock::now();
            });
        }
        state.SetIterationTime(seconds(std::max(textsIn, picturesIn) - start));
        state.counters["frames"] = frames;
        // The pictures' pixels are no part of the downloads, but they take the processor
        // from what is measured next.
        while (run.web.decoding() > 0) run.frame([] {});
        // One frame of the loaded menu with nothing in flight.
        const auto idle = Clock::now();
        for (int i = 0; i < 100; ++i) run.engine.step(kFrame);
        const double frame = seconds(Clock::now() - idle) / 100;
        frameTimes.push_back(frame);
        textTrips.push_back(roundTrips(run, server, ".txt"));
        pictureTrips.push_back(roundTrips(run, server, ".jpg"));
        pairTrips.push_back(pairedTrips(run, server));
        textRatios.push_back(seconds(textsIn - start) / (6 * frame + textTrips.back()));
        pictureRatios.push_back(seconds(picturesIn - start) / (6 * frame + pictureTrips.back()));
        pairRatios.push_back(seconds(std::max(textsIn, picturesIn) - start) / (6 * frame + pairTrips.back()));
    }
    state.counters["text_ratio"] = median(textRatios);
    state.counters["picture_ratio"] = median(pictureRatios);
    state.counters["both_ratio"] = median(pairRatios);
    state.counters["decode_ms"] = decode * 1e3;
    state.counters["text_trip_ms"] = median(textTrips) / 6 * 1e3;  // a mean of the six
    state.counters["picture_trip_ms"] = median(pictureTrips) / 6 * 1e3;
    state.counters["both_trip_ms"] = median(pairTrips) / 6 * 1e3;
    state.counters["frame_us"] = median(frameTimes) * 1e6;
}
BENCHMARK(MenuDownloads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void FrameStepWhileDecoding(benchmark::State& state) {
    NewsServer server(std::chrono::milliseconds(1));
    Pixels big{1600, 1200, std::vector<std::uint8_t>(1600 * 1200 * 4)};
    for (std::size_t i = 0; i < big.rgba.size(); ++i) big.rgba[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 11));
    const auto jpeg = encodeJpeg(big, 90);
    for (int n = 1; n <= 6; ++n) {
        server.serve("/news/" + std::to_string(n) + ".txt", readFile(VELMORA_SOURCE_DIR "/content/news/1.txt"));
        server.serve("/news/" + std::to_string(n) + ".jpg", std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
    }
    MenuRun run(server.url("/news/"));
    double longest = 0, longestProcessor = 0;
    for (auto _ : state) {
        run.engine.scenes().load("Menu");
        run.engine.step(kFrame);  // the scene's start-ups: no request is in flight yet
        while (run.news().ArticleImage.size() < 6 || run.web.decoding() > 0) {
            const auto start = Clock::now();
            const double processorStart = threadSeconds();
            run.engine.step(kFrame);
            longest = std::max(longest, seconds(Clock::now() - start));
            longestProcessor = std::max(longestProcessor, threadSeconds() - processorStart);
        }
        state.SetIterationTime(longest);
    }
    state.counters["longest_step_ms"] = longest * 1e3;
    state.counters["longest_step_cpu_ms"] = longestProcessor * 1e3;
}
BENCHMARK(FrameStepWhileDecoding)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
