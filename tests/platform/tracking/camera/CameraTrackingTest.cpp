// Camera tracking on real footage: opencv-doc's box.mp4 (a hand turning a printed box)
// with a stretch where the camera is covered, target-free real frames, the printable
// targets the app ships, the target rating, and the errors for a bad camera or file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/core/Error.h"
#include "platform/tracking/camera/CameraTrackerBackend.h"
#include "platform/tracking/camera/TargetScore.h"
#include "platform/tracking/camera/TrackingWorker.h"
#include "platform/video/FfmpegDecoder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const std::string kSamples = "/usr/share/doc/opencv-doc/examples/data/";
const std::string kBoxVideo = "/usr/share/doc/opencv-doc/opencv4/html/box.mp4.gz";
const fs::path kWork = fs::path(VELMORA_BINARY_DIR) / "tests" / "tracking_camera";

const std::vector<std::string> kTargetNames{
    "Card_Torvin",  "Card_Yorra", "Card_Dravel",      "Card_Losira",     "Card_OrrinVasko", "Card_Fenwix",
    "Card_Marisel", "Card_Ulvo",  "Brochure_Quellon", "Brochure_Vantor", "Brochure_Brisko", "Brochure_Kelvaro",
    "Poster_Misc",  "Flyer_None", "OilPainting",      "Coaster"};

// Frames of the footage: the box lid is in view throughout; the test covers the lens.
constexpr int kLidFrame = 100;
constexpr int kCoverFrom = 100;
constexpr int kCoverTo = 140;  // 1.3 s at 30 fps, far longer than a passing hand
constexpr int kFrames = 220;

std::vector<TrackingStatus> statusesOf(const std::vector<TargetObservation>& seen, const std::string& name) {
    std::vector<TrackingStatus> out;
    for (const auto& o : seen) {
        if (o.targetName == name && (out.empty() || out.back() != o.status)) out.push_back(o.status);
    }
    return out;
}

class CameraTracking : public ::testing::Test {
protected:
    // Unpacks the footage once, cuts the reference picture of the lid from one of its
    // frames, and writes the test clip with the covered stretch.
    // Each test runs in its own process, maybe at the same time as the others: files are
    // written under a name of this process and then renamed into place.
    static void SetUpTestSuite() {
        fs::create_directories(kWork);
        const std::string mine = "." + std::to_string(::getpid());
        const fs::path footage = kWork / "box.mp4";
        if (!fs::exists(footage)) {
            const std::string unpack = "gzip -dc '" + kBoxVideo + "' > '" + footage.string() + mine + "'";
            ASSERT_EQ(std::system(unpack.c_str()), 0) << "needs opencv-doc's " << kBoxVideo;
            fs::rename(footage.string() + mine, footage);
        }
        if (fs::exists(kWork / "covered.avi") && fs::exists(kWork / "lid.png")) return;
        cv::VideoCapture in(footage.string());
        ASSERT_TRUE(in.isOpened());
        const std::string clip = (kWork / "covered").string() + mine + ".avi";
        const std::string lid = (kWork / "lid").string() + mine + ".png";
        cv::VideoWriter out(clip, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(640, 480));
        ASSERT_TRUE(out.isOpened());
        cv::Mat frame;
        for (int i = 0; i < kFrames && in.read(frame); ++i) {
            if (i == kLidFrame) {
                // The lid's picture, seen a little from the side, as its own reference.
                const std::vector<cv::Point2f> corners{{300, 48}, {535, 105}, {470, 170}, {235, 105}};
                const std::vector<cv::Point2f> flat{{0, 0}, {360, 0}, {360, 160}, {0, 160}};
                cv::Mat picture;
                cv::warpPerspective(frame, picture, cv::getPerspectiveTransform(corners, flat), cv::Size(360, 160));
                cv::imwrite(lid, picture);
            }
            if (i >= kCoverFrom && i < kCoverTo) frame = cv::Mat(frame.size(), frame.type(), cv::Scalar(60, 70, 80));
            out.write(frame);
        }
        out.release();
        fs::rename(lid, kWork / "lid.png");
        fs::rename(clip, kWork / "covered.avi");
    }

    static CameraTrackerOptions fileOptions(const std::string& file) {
        CameraTrackerOptions o;
        o.videoFile = file;
        o.loopFile = false;
        o.paceFile = false;
        return o;
    }

    // Plays the clip through the backend as the app would, polling until it has ended; the
    // lines it logs meanwhile go to `notices`.
    static std::vector<TargetObservation> play(CameraTrackerBackend& backend, const std::vector<ImageTarget*>& targets,
                                               std::vector<std::string>* notices = nullptr) {
        // The pictures are read on the worker, so the scene opens without waiting for them.
        EXPECT_TRUE(backend.setTargets({targets.begin(), targets.end()}).empty());
        std::vector<std::string> lines;
        std::vector<TargetObservation> seen;
        const auto pollOnce = [&] {
            backend.poll(seen);
            for (auto& line : backend.notices()) lines.push_back(std::move(line));
        };
        while (!backend.finished()) {
            pollOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pollOnce();
        if (notices != nullptr) *notices = lines;
        return seen;
    }
};

TEST_F(CameraTracking, FollowsTheBoxLetsGoUnderCoverAndFindsItAgain) {
    ImageTarget lid;
    lid.targetName = "Lid";
    lid.image = (kWork / "lid.png").string();
    ImageTarget absent;  // a target that is never in view stays silent
    absent.targetName = "Card_Torvin";
    absent.image = "content/targets/Card_Torvin.jpg";
    CameraTrackerOptions options = fileOptions((kWork / "covered.avi").string());
    options.dataDir = VELMORA_SOURCE_DIR;  // where the relative picture path is looked up
    CameraTrackerBackend backend(options);
    const auto seen = play(backend, {&lid, &absent});

    using S = TrackingStatus;
    EXPECT_EQ(statusesOf(seen, "Lid"), (std::vector<S>{S::Tracked, S::NoPose, S::Tracked}));
    EXPECT_TRUE(statusesOf(seen, "Card_Torvin").empty());

    // Tracked poses lie in front of the camera, the lid's centre inside the frame.
    int tracked = 0;
    for (const auto& o : seen) {
        if (o.targetName != "Lid" || o.status != S::Tracked) continue;
        ++tracked;
        EXPECT_LT(o.pose.position.z, 0);
        const auto& h = o.pose.homography;
        const double w = h[6] * 180 + h[7] * 80 + h[8];
        const double x = (h[0] * 180 + h[1] * 80 + h[2]) / w, y = (h[3] * 180 + h[4] * 80 + h[5]) / w;
        EXPECT_TRUE(x > 0 && x < 640 && y > 0 && y < 480) << x << "," << y;
    }
    EXPECT_GT(tracked, 100);
    EXPECT_EQ(backend.background()->width(), 640);
    EXPECT_EQ(backend.background()->height(), 480);
}

TEST_F(CameraTracking, ALoopingFilePlaysAgainFromItsStart) {
    ImageTarget lid;
    lid.targetName = "Lid";
    lid.image = (kWork / "lid.png").string();
    CameraTrackerOptions options = fileOptions((kWork / "covered.avi").string());
    options.loopFile = true;
    CameraTrackerBackend backend(options);
    backend.setTargets({&lid});
    // Until the covered stretch has been seen on the second round.
    std::vector<TargetObservation> seen;
    const auto covered = [&] {
        return std::count_if(seen.begin(), seen.end(),
                             [](const TargetObservation& o) { return o.status == TrackingStatus::NoPose; });
    };
    for (int polls = 0; covered() < 2 && polls < 10000; ++polls) {
        backend.poll(seen);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(covered(), 2);
    EXPECT_FALSE(backend.finished());
    // Tracked on through the jump from the last frame to the first, lost again under the cover.
    using S = TrackingStatus;
    EXPECT_EQ(statusesOf(seen, "Lid"), (std::vector<S>{S::Tracked, S::NoPose, S::Tracked, S::NoPose}));
}

// The page's way: its main thread grabs a frame only while the worker wants one and hands
// it over in the camera's own 4:2:0 planes; the worker tracks it and hands the picture
// back, in colour, with the changes, having timed each frame for the benchmarks.
TEST_F(CameraTracking, FramesHandedToTheWorkerAreTrackedAndComeBackAsTheBackground) {
    ImageTarget lid, missing;
    lid.targetName = "Lid";
    lid.image = (kWork / "lid.png").string();
    missing.targetName = "Missing";
    missing.image = (kWork / "no-such-picture.png").string();
    TrackingWorker worker("handed frames", false);
    std::mutex timedMutex;
    std::vector<bool> detections;  // one for each frame timed, in order
    worker.timeFrames([&](double ms, bool detected) {
        EXPECT_GT(ms, 0);
        std::lock_guard lock(timedMutex);
        detections.push_back(detected);
    });
    worker.setTargets(targetSpecs({&lid, &missing}, ""), {});

    FfmpegDecoder clip((kWork / "covered.avi").string(), "clip");
    std::vector<TargetObservation> seen;
    int handed = 0;
    // One frame at a time, each handed when wanted and awaited back.
    for (auto frame = clip.next(); frame; frame = clip.next()) {
        ASSERT_TRUE(worker.wantsFrame());
        const cv::Mat original(480, 640, CV_8UC4, frame->pixels.rgba.data());
        cv::Mat planes;
        cv::cvtColor(original, planes, cv::COLOR_RGBA2YUV_I420);
        worker.offer({640, 480, {planes.datastart, planes.dataend}, FrameLayout::I420, handed++ / 30.0});
        Pixels back;
        for (int polls = 0; back.width == 0 && polls < 10000; ++polls) {
            back = worker.poll(seen).picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(back.rgba.size(), 640u * 480 * 4) << "frame " << handed;
        cv::Mat difference;
        cv::absdiff(cv::Mat(480, 640, CV_8UC4, back.rgba.data()), original, difference);
        const cv::Scalar mean = cv::mean(difference);
        ASSERT_LT(mean[0] + mean[1] + mean[2], 12) << "frame " << handed;
    }
    EXPECT_EQ(handed, kFrames);
    using S = TrackingStatus;
    EXPECT_EQ(statusesOf(seen, "Lid"), (std::vector<S>{S::Tracked, S::NoPose, S::Tracked}));
    const auto notices = worker.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Missing"), std::string::npos) << notices[0];
    // Every frame was timed before it came back: the first searched for the lid, and while
    // the lid is followed most frames only follow it.
    std::lock_guard lock(timedMutex);
    ASSERT_EQ(detections.size(), static_cast<std::size_t>(kFrames));
    EXPECT_TRUE(detections.front());
    EXPECT_GT(std::count(detections.begin(), detections.end(), false), kFrames / 2);
}

TEST_F(CameraTracking, ReportsNothingOnFramesWithoutTargets) {
    // A real street scene, with the app's own sixteen printable targets loaded.
    TargetTracker tracker;
    std::vector<TargetSpec> specs;
    for (const auto& name : kTargetNames) {
        specs.push_back({name, std::string(VELMORA_SOURCE_DIR) + "/content/targets/" + name + ".jpg", 0.1});
    }
    tracker.setTargets(specs);
    cv::VideoCapture street(kSamples + "vtest.avi");
    ASSERT_TRUE(street.isOpened());
    cv::Mat frame, gray;
    std::vector<TargetObservation> changes;
    for (int i = 0; i < 150 && street.read(frame); ++i) {
        cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);
        cv::resize(gray, gray, cv::Size(640, 480));
        tracker.process(gray, i / 30.0, changes);
    }
    EXPECT_TRUE(changes.empty()) << changes.size() << " reports, first for " << changes.front().targetName;
}

TEST_F(CameraTracking, FindsEveryShippedTargetHeldInFrontOfARealScene) {
    TargetRecognizer recognizer;
    for (const auto& name : kTargetNames) {
        recognizer.addFile(name, std::string(VELMORA_SOURCE_DIR) + "/content/targets/" + name + ".jpg");
    }
    cv::Mat scene = cv::imread(kSamples + "stuff.jpg", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(scene.empty());
    cv::resize(scene, scene, cv::Size(640, 480));
    for (int t = 0; t < static_cast<int>(kTargetNames.size()); ++t) {
        const ReferencePicture& ref = recognizer.target(t);
        // A third of the frame wide, turned and tilted a little; found within 1% of the diagonal.
        const double kWithin = 8.0;
        const float w = 210, h = w * static_cast<float>(ref.size.height) / static_cast<float>(ref.size.width);
        const std::array<cv::Point2f, 4> quad{cv::Point2f(200, 120), cv::Point2f(200 + w, 135),
                                              cv::Point2f(195 + w, 130 + h), cv::Point2f(190, 120 + h * 0.95f)};
        cv::Mat frame = scene.clone(), picture;
        const cv::Mat original = cv::imread(
            std::string(VELMORA_SOURCE_DIR) + "/content/targets/" + kTargetNames[static_cast<std::size_t>(t)] + ".jpg",
            cv::IMREAD_GRAYSCALE);
        cv::resize(original, picture, cv::Size(), 1.2 * w / original.cols, 1.2 * w / original.cols, cv::INTER_AREA);
        const std::array<cv::Point2f, 4> corners{
            cv::Point2f(0, 0), cv::Point2f(static_cast<float>(picture.cols), 0),
            cv::Point2f(static_cast<float>(picture.cols), static_cast<float>(picture.rows)),
            cv::Point2f(0, static_cast<float>(picture.rows))};
        cv::warpPerspective(picture, frame, cv::getPerspectiveTransform(corners.data(), quad.data()), frame.size(),
                            cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        FrameFeatures features;
        recognizer.describe(frame, features);
        const auto found = recognizer.detectAll(features, frame);
        ASSERT_EQ(found.size(), 1u) << kTargetNames[static_cast<std::size_t>(t)];
        EXPECT_EQ(found[0].target, t);
        const Quad seen = project(found[0].homography, ref.outline());
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_LT(cv::norm(seen[c] - quad[c]), kWithin) << kTargetNames[static_cast<std::size_t>(t)];
    }
}

TEST_F(CameraTracking, SaysWhatIsWrongWithACameraOrFile) {
    const fs::path notVideo = kWork / "notes.mp4";
    std::ofstream(notVideo) << "not a video";
    struct Case {
        CameraTrackerOptions options;
        std::string says;
    };
    CameraTrackerOptions noCamera;
    noCamera.camera = 99;
    const std::vector<Case> cases{
        {fileOptions((kWork / "missing.mp4").string()),
         "cannot open video file " + (kWork / "missing.mp4").string() + ": no such file"},
        {fileOptions(notVideo.string()),
         "cannot open video file " + notVideo.string() + ": not a video this app can decode"},
        {noCamera, "cannot open camera 99: /dev/video99 does not exist"},
        {CameraTrackerOptions{}, "no camera or video file was given for image tracking"},
    };
    for (const Case& c : cases) {
        try {
            CameraTrackerBackend backend(c.options);
            ADD_FAILURE() << "opened: " << c.says;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
        }
    }
}

// One unreadable reference picture leaves its own target out, with one line, and the
// others are still found.
TEST_F(CameraTracking, AnUnreadableTargetPictureLeavesOnlyThatTargetOut) {
    CameraTrackerBackend backend(fileOptions((kWork / "covered.avi").string()));
    ImageTarget broken;
    broken.targetName = "Broken";
    broken.image = (kWork / "no-such-picture.jpg").string();
    ImageTarget lid;
    lid.targetName = "Lid";
    lid.image = (kWork / "lid.png").string();
    std::vector<std::string> leftOut;
    const auto seen = play(backend, {&broken, &lid}, &leftOut);
    EXPECT_EQ(leftOut, std::vector<std::string>{"cannot read the reference picture of target Broken: " +
                                                (kWork / "no-such-picture.jpg").string() +
                                                "; it is left out of image tracking"});
    EXPECT_EQ(statusesOf(seen, "Lid").front(), TrackingStatus::Tracked);
    EXPECT_TRUE(statusesOf(seen, "Broken").empty());
}

TEST(CameraInput, ADeviceThatIsNotACameraIsRefusedByTheCameraInput) {
    // The camera input is loaded on first use; what refuses here is the input itself.
    try {
        FfmpegDecoder camera("/dev/null", "camera 0", {"video4linux2", {{"video_size", "640x480"}}});
        ADD_FAILURE() << "opened /dev/null as a camera";
    } catch (const Error& e) {
        const std::string says = e.what();
        EXPECT_EQ(says.rfind("cannot open video camera 0: ", 0), 0u) << says;
        EXPECT_EQ(says.find("input"), std::string::npos) << says;
        EXPECT_EQ(says.find("library"), std::string::npos) << says;
    }
}

TEST(TargetScore, RatesPicturesAndAdvises) {
    const fs::path flat = kWork / "flat.png";
    fs::create_directories(kWork);
    cv::Mat gradient(400, 600, CV_8U);
    for (int x = 0; x < gradient.cols; ++x) gradient.col(x).setTo(x * 255 / gradient.cols);
    cv::imwrite(flat.string(), gradient);
    std::ostringstream out;
    const std::string painting = std::string(VELMORA_SOURCE_DIR) + "/content/targets/OilPainting.jpg";
    EXPECT_EQ(targetScore({painting, flat.string(), kSamples + "chessboard.png"}, out), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find(painting + ": "), std::string::npos) << text;
    EXPECT_NE(text.find("good target"), std::string::npos) << text;
    EXPECT_NE(text.find(flat.string() + ": 0/100 poor target"), std::string::npos) << text;
    EXPECT_NE(text.find("few corner features (0)"), std::string::npos) << text;
    EXPECT_NE(text.find("repeat elsewhere"), std::string::npos) << text;  // the chessboard

    std::ostringstream missing;
    EXPECT_EQ(targetScore({(kWork / "none.png").string()}, missing), 1);
    EXPECT_EQ(missing.str(), (kWork / "none.png").string() + ": cannot read this picture\n");
}

}  // namespace
}  // namespace velmora
