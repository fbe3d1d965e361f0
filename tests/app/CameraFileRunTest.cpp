// The runner plays a camera video in step with its fixed clock: frame k of the video is
// tracked before the runner's frame at its time is fed, so a scenario's transcript depends
// on the video alone, not on how fast or how busy the machine is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fixtures/HeadlessApp.h"

using ::testing::ElementsAre;

namespace fs = std::filesystem;

TEST(CameraFileRun, ACardVideoGivesTheSameTranscriptOnAQuietAndABusyMachine) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-camera-run-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // 15 fps: the card sways over a photograph for 2 s, then slides out to the right.
    const fs::path video = dir / "card.avi";
    const std::string make =
        "ffmpeg -v error -y -loop 1 -i /usr/share/doc/opencv-doc/examples/data/building.jpg -loop 1 -i '" +
        std::string(VELMORA_SOURCE_DIR) +
        "/content/targets/Card_Torvin.jpg' -filter_complex "
        "\"[0]scale=640:480,setsar=1[photo];[1]scale=200:280[card];[photo][card]overlay="
        "x='if(lt(t,2),220+15*sin(2*t),220+(t-2)*250)':y='100+8*sin(3*t)'\" -r 15 -t 4 -c:v mjpeg -q:v 3 '" +
        video.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    const auto transcript = [&] {
        velmora::testing::HeadlessApp app(VELMORA_SOURCE_DIR, {}, {}, video.string());
        EXPECT_EQ(app.run("load AR\nseconds 3.6\n"), 0) << app.transcript();
        return app.lines();
    };
    const auto quiet = transcript();
    // Found once, let go once most of it has left the frame (from 3.28 s).
    EXPECT_THAT(quiet, ElementsAre("scene: AR", "log: Trackable Card_Torvin found", "stat: Card_Torvin Loaded",
                                   "log: Trackable Card_Torvin lost", "stat: Card_Torvin sighted for 3.33 s"));

    std::atomic<bool> done = false;
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
        busy.emplace_back([&done] {
            while (!done) {
            }
        });
    }
    const auto loaded = transcript();
    done = true;
    for (auto& t : busy) t.join();
    EXPECT_EQ(loaded, quiet);
    fs::remove_all(dir);
}
