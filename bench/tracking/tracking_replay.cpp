// The desktop's side of the page's tracking benchmark (tests/web/bench.mjs): the same grey
// 640x480 frames through the same twelve targets on a tracking worker, on the wall clock.
//   bench_tracking_replay FRAMES_FILE [THREADS [DATA_DIR]]
// FRAMES_FILE holds the frames end to end (ffmpeg -pix_fmt gray -f rawvideo); THREADS is
// how many threads the tracker may use (the worker and OpenCV's helpers; default OpenCV's
// own choice). Prints one JSON line: the median ms of a detection frame and of a followed
// frame, their counts and the threads.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "platform/tracking/camera/TrackingTimes.h"

using namespace velmora;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tracking_replay FRAMES_FILE [THREADS [DATA_DIR]]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> frames{std::istreambuf_iterator<char>(in), {}};
    const cv::Size size{640, 480};
    const std::size_t count = frames.size() / static_cast<std::size_t>(size.area());
    if (count == 0) {
        std::fprintf(stderr, "bench_tracking_replay: no 640x480 grey frames in %s\n", argv[1]);
        return 1;
    }
    if (argc > 2) cv::setNumThreads(std::atoi(argv[2]));
    TrackingReplay replay(twelveTargets(argc > 3 ? argv[3] : VELMORA_DATA_DIR), frames.data(), count, size);
    while (!replay.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const TrackingTimes times = replay.times();
    for (const auto& line : times.leftOut) std::fprintf(stderr, "%s\n", line.c_str());
    std::printf(
        "{\"detection_ms\": %.3f, \"followed_ms\": %.3f, \"detection_frames\": %zu, \"followed_frames\": %zu, "
        "\"threads\": %d}\n",
        median(times.detectionMs), median(times.followedMs), times.detectionMs.size(), times.followedMs.size(),
        cv::getNumThreads());
    return 0;
}
