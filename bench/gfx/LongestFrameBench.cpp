// The longest frame of the app in its window (input, the engine's step, the scene drawn)
// while something heavy happens, paced at 60 frames a second as vsync would:
//   SendToASilentServer: an enquiry from the contact form to a mail server on 127.0.0.1 that
//     takes the connection and never answers, from the press until the failure shows.
//   HugeArticle: a 2 MB article of ordinary words opened from Latest News, shown and
//     scrolled down its page.
//   OpenTheArView: the AR view without a camera, from the press on "Launch AR" (the scene
//     loads, then the drawer of printed pieces shows, each a picture of its own).
// longest_ms is the main thread's frame up to the GL commands given (longest_cpu_ms: the most
// processor time the main thread had in one frame, which a busy machine does not inflate by
// taking the processor away); longest_with_gl_ms also
// waits for the GL to fill the pixels (Mesa's software GL here, on the same two cores; a
// phone's GPU does that beside the CPU). Scaling into the window and the swap come after,
// untimed. median_ms is the ordinary frame of the same run.
//   SDL_VIDEODRIVER=offscreen taskset -c 0,1 build/bench/gfx/bench_longest_frame
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/AppWindow.h"
#include "app/Inspect.h"
#include "app/Naming.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kFrame = std::chrono::microseconds(16'667);

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Milliseconds of processor time this thread has had.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Takes every connection on a port of 127.0.0.1 and never says a word.
class SilentServer {
public:
    SilentServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::perror("silent server");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            for (int c; (c = accept(listener_, nullptr, nullptr)) >= 0;) held_.push_back(c);
        });
    }
    ~SilentServer() {
        shutdown(listener_, SHUT_RDWR);
        accepting_.join();
        close(listener_);
        for (int c : held_) close(c);
    }
    [[nodiscard]] int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> held_;
    std::thread accepting_;
};

// The app in its window on the shipped data, frame by frame.
class WindowRun {
public:
    explicit WindowRun(std::vector<std::string> overrides) {
        AppOptions options;
        options.overrides = std::move(overrides);
        options.overrides.emplace_back("network.reachability=local");
        app_ = std::make_unique<App>(options, App::Mode::Window, Observers{});
        window_ = Window::open(appWindowOptions(*app_));  // as the app's window draws
    }
    Engine& engine() { return app_->engine(); }
    SceneObject& object(const std::string& name, Candidates which = Candidates::AnyObject) {
        return resolveObject(engine().scenes().current(), app_->registry(), name, which);
    }
    void press(const std::string& name) {
        object(name, Candidates::PressableButtons).get<Button>()->press();
        engine().settle();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // One paced frame; `before` runs at its start, as input would. The window's own draw
    // would swap, where the software GL fills every pixel: the scene is drawn by hand.
    void frame(const std::function<void()>& before = {}) {
        std::this_thread::sleep_until(next_);
        next_ = std::max(next_ + kFrame, Clock::now());
        const auto start = Clock::now();
        const double startCpu = threadCpuMs();
        window_->pumpEvents(engine());
        if (before) before();
        engine().step(1.0 / 60);
        window_->renderer().draw(engine().scenes().current());
        const auto drawn = Clock::now();
        const double cpu = threadCpuMs() - startCpu;
        glFinish();
        window_->renderer().present(540, 960);
        window_->context().swap();
        if (measuring_) {
            frames_.push_back(ms(drawn - start));
            longest_ = std::max(longest_, frames_.back());
            longestCpu_ = std::max(longestCpu_, cpu);
            longestWithGl_ = std::max(longestWithGl_, ms(Clock::now() - start));
        }
    }
    void measure() { measuring_ = true; }
    void report(benchmark::State& state) {
        state.SetIterationTime(longest_ / 1e3);
        state.counters["longest_ms"] = longest_;
        state.counters["longest_cpu_ms"] = longestCpu_;
        state.counters["longest_with_gl_ms"] = longestWithGl_;
        std::nth_element(frames_.begin(), frames_.begin() + frames_.size() / 2, frames_.end());
        state.counters["median_ms"] = frames_[frames_.size() / 2];
        state.counters["frames"] = static_cast<double>(frames_.size());
    }

private:
    std::unique_ptr<App> app_;
    std::unique_ptr<Window> window_;
    Clock::time_point next_ = Clock::now();
    bool measuring_ = false;
    double longest_ = 0, longestCpu_ = 0, longestWithGl_ = 0;
    std::vector<double> frames_;
};

void SendToASilentServer(benchmark::State& state) {
    SilentServer server;
    setenv("VELMORA_MAIL_PASSWORD", "not-a-real-password", 1);
    for (auto _ : state) {
        WindowRun run(
            {"mail.server=127.0.0.1", "mail.port=" + std::to_string(server.port()), "mail.timeout_seconds=2"});
        run.engine().scenes().load("Menu");
        run.frames(60);
        run.press("Btn Contact Us");
        run.frames(60);
        run.press("0");
        run.frames(60);
        run.object("@FormSubmit.NameInput", Candidates::InputFields).get<InputField>()->text = "Ada";
        run.object("@FormSubmit.EmailInput", Candidates::InputFields).get<InputField>()->text = "ada@example.org";
        run.object("@FormSubmit.MessageInput", Candidates::InputFields).get<InputField>()->text = "Hello";
        run.frames(2);
        run.measure();
        const Text& status = *run.object("@FormSubmit.InfoMessage").get<Text>();
        run.frame([&] { run.press("@FormSubmit.buttonSend"); });
        while (status.text.find("Sending") != std::string::npos) run.frame();
        run.frames(30);  // the failure shown
        run.report(state);
    }
}
BENCHMARK(SendToASilentServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Six articles in a folder of their own, the first 2 MB of ordinary words.
std::filesystem::path newsFolder() {
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-bench-news-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string words;
    while (words.size() < (std::size_t{2} << 20)) words += "ordinary words of a long article, ";
    std::ofstream(folder / "1.txt") << "2\nTwo megabytes\nof words\n" << words << "\nhttps://site.test/1\n";
    for (int n = 2; n <= 6; ++n) std::ofstream(folder / (std::to_string(n) + ".txt")) << "3\nPlain\nsub\nbody\n";
    for (int n = 1; n <= 6; ++n) {
        const std::string picture = std::to_string(n) + ".jpg";
        std::filesystem::copy_file(defaultDataDir() + "/content/news/" + picture, folder / picture,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return folder;
}

void HugeArticle(benchmark::State& state) {
    const auto folder = newsFolder();
    for (auto _ : state) {
        WindowRun run({"news.text_url=file://" + folder.string() + "/", "network.text_limit_kb=4096"});
        run.engine().scenes().load("Menu");
        run.frames(120);  // the news downloaded
        run.press("Btn Latest News");
        run.frames(120);
        run.measure();
        run.frame([&] { run.press("0"); });
        run.frames(60);
        auto& scroll = *run.object("Canvas/Panels/LatestNews/NewsPanel/Scroll").get<ScrollRect>();
        scroll.beginDrag();
        for (int i = 0; i < 60; ++i) run.frame([&] { scroll.dragBy(0, 40); });
        scroll.endDrag();
        run.frames(60);  // the glide
        run.report(state);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(HugeArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenTheArView(benchmark::State& state) {
    for (auto _ : state) {
        WindowRun run({});
        run.engine().scenes().load("Menu");
        run.frames(60);
        run.press("Btn Augmented Reality");
        run.frames(30);
        run.measure();
        run.frame([&] { run.press("Btn Launch AR"); });
        run.frames(180);
        run.report(state);
    }
}
BENCHMARK(OpenTheArView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
