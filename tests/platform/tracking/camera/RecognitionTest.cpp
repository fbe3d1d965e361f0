// Recognition beyond the box footage: the shipped prints turned far from the camera, the
// alignment that sharpens a pose against the picture and refuses one that does not match,
// and the notice for a target the app will not find reliably.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/tracking/camera/CameraTrackerBackend.h"
#include "platform/tracking/camera/PoseRefiner.h"
#include "platform/tracking/camera/TargetScore.h"

namespace velmora {
namespace {

const std::string kSamples = "/usr/share/doc/opencv-doc/examples/data/";
const std::string kTargets = std::string(VELMORA_SOURCE_DIR) + "/content/targets/";
const cv::Size kFrame(640, 480);
// Focal length in pixels for a vertical view of 60 degrees: half the frame height, 240, over tan
// 30 degrees gives about 415.7.
const double kFocal = 240 / std::tan(30 * 3.14159265358979323846 / 180);

// The check does not stop the test: an unreadable file is reported with its path and an empty
// picture is still returned.
cv::Mat gray(const std::string& path) {
    cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(m.empty()) << path;
    return m;
}

cv::Mat scene() {
    cv::Mat s;
    cv::resize(gray(kSamples + "stuff.jpg"), s, kFrame);
    return s;
}

// `picture` printed at `quad` over `background`, slightly blurred as a camera sees it.
cv::Mat show(const cv::Mat& picture, const Quad& quad, const cv::Mat& background) {
    const auto w = static_cast<float>(picture.cols), h = static_cast<float>(picture.rows);
    const std::array<cv::Point2f, 4> corners{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h),
                                             cv::Point2f(0, h)};
    // The transparent border leaves pixels outside the quad as they were, so the frame has to
    // start as a copy of the background. The background must already have the size kFrame and the
    // picture's pixel type, or the warp would allocate a new frame and lose it.
    cv::Mat frame = background.clone();
    cv::warpPerspective(picture, frame, cv::getPerspectiveTransform(corners.data(), quad.data()), kFrame,
                        cv::INTER_AREA, cv::BORDER_TRANSPARENT);
    // Blurring after the warp softens the print's edges together with the scene, as one camera
    // picture.
    cv::GaussianBlur(frame, frame, cv::Size(), 0.7);
    return frame;
}

// Takes the largest distance rather than the mean, so one bad corner cannot hide: distances of 0,
// 0, 0 and 2 px give 2, not 0.5. Both quads must list their corners in the same order.
double worstCorner(const Quad& a, const Quad& b) {
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i) worst = std::max(worst, static_cast<double>(cv::norm(a[i] - b[i])));
    return worst;
}

TEST(Recognition, FindsShippedPrintsTurnedFarFromTheCamera) {
    const std::vector<std::string> names{"Card_Torvin", "Brochure_Quellon", "OilPainting", "Coaster"};
    TargetRecognizer recognizer;
    // All four prints are loaded before the first view, so each detection has to choose among
    // them. The order of adding gives the index that target(t) and found[0].target are compared
    // by.
    for (const auto& name : names) recognizer.addFile(name, kTargets + name + ".jpg");
    const cv::Mat background = scene();
    struct View {
        double width, tilt, axis, roll;
    };
    const std::vector<View> views{{220, 55, 0, 10}, {240, 62, 90, 200}, {200, 60, 45, 300}};
    for (int t = 0; t < static_cast<int>(names.size()); ++t) {
        const ReferencePicture& ref = recognizer.target(t);
        for (const View& v : views) {
            // The same quad places the print in the frame and later judges the corners found, so
            // the expected answer is exact and not measured from a picture.
            const Quad truth = printView(ref.size, kFrame, kFocal, v.width, v.tilt, v.axis, v.roll);
            const cv::Mat frame = show(ref.picture, truth, background);
            FrameFeatures features;
            recognizer.describe(frame, features);
            const auto found = recognizer.detectAll(features, frame);
            const std::string what = names[static_cast<std::size_t>(t)] + " at " + std::to_string(v.tilt) + " degrees";
            // Stops the test when the count is wrong, since found[0] below must exist. A second
            // hit on the same frame fails as well.
            ASSERT_EQ(found.size(), 1u) << what;
            EXPECT_EQ(found[0].target, t) << what;
            // Within 0.2% of the diagonal at the worst corner.
            EXPECT_LT(worstCorner(project(found[0].homography, ref.outline()), truth), 1.6) << what;
        }
    }
}

// `picture` with the part `share` of it (in shares of its sides) under a dull patch, as a hand.
cv::Mat covered(const cv::Mat& picture, cv::Rect2d share) {
    // The shares become whole pixels: {0, 0, 0.5, 0.7} of a 320 by 240 picture is a patch of 160
    // by 168. The patch is cut from the scene's top left corner, so it must fit within 640 by 480.
    const cv::Rect r(cvRound(share.x * picture.cols), cvRound(share.y * picture.rows),
                     cvRound(share.width * picture.cols), cvRound(share.height * picture.rows));
    cv::Mat out = picture.clone(), hand;
    cv::GaussianBlur(scene()(cv::Rect(0, 0, r.width, r.height)), hand, cv::Size(), 3);
    // Writes into the copy only because the patch has exactly the size and type of that region;
    // otherwise copyTo would allocate a separate picture and leave the copy unchanged.
    hand.copyTo(out(r));
    return out;
}

TEST(Recognition, AlignmentSharpensARoughPoseAndRefusesAWrongPicture) {
    // A busy collage print, the picture the rough poses below were measured on.
    cv::Mat painting;
    cv::resize(gray(std::string(VELMORA_SOURCE_DIR) + "/tests/platform/tracking/camera/collage.jpg"), painting,
               cv::Size(320, 240), 0, 0, cv::INTER_AREA);
    cv::Mat other;
    // Given the painting's size, so the same outline and true quad fit it and only the content
    // differs.
    cv::resize(gray(kTargets + "Card_Torvin.jpg"), other, painting.size(), 0, 0, cv::INTER_AREA);
    const cv::Mat handOverAThird = covered(painting, {0, 0, 0.5, 0.7});
    const cv::Mat handInTheMiddle = covered(painting, {0.2, 0.3, 0.55, 0.55});
    const cv::Mat handAtACorner = covered(painting, {0.5, 0.4, 0.5, 0.6});
    // The first patch hides everything right of 0.3 of the width, the second everything below 0.3
    // of the height in what is left. That leaves 96 by 72 pixels, 9% of the picture.
    const cv::Mat onlyACornerShown = covered(covered(painting, {0.3, 0, 0.7, 1}), {0, 0.3, 0.3, 0.7});
    const PoseRefiner refiner(painting);
    const RecognizerOptions accept;
    const Quad truth = printView(painting.size(), kFrame, kFocal, 300, 35, 20, 15);
    const auto w = static_cast<float>(painting.cols), h = static_cast<float>(painting.rows);
    const Quad outline{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
    // Refused, or else precise: a pose a few percent of the frame off is worse than none.
    enum class Expect { Aligned, Refused, NoRoughPose };
    struct Case {
        const char* what;
        // A reference, so the pictures above have to outlive the list of cases; a temporary must
        // not be passed here.
        const cv::Mat& shown;
        cv::Point2f nudge;  // of every corner of the starting pose, but the first
        Expect expect;
    };
    const std::vector<Case> cases{{"exact start", painting, {0, 0}, Expect::Aligned},
                                  {"4 px off", painting, {4, -3}, Expect::Aligned},
                                  {"20 px off", painting, {-20, 15}, Expect::Aligned},
                                  {"a hand over a third of it", handOverAThird, {4, -3}, Expect::Aligned},
                                  {"a hand in the middle, 20 px off", handInTheMiddle, {-20, 15}, Expect::Aligned},
                                  {"a hand at a corner, 18 px off", handAtACorner, {14, 12}, Expect::NoRoughPose},
                                  {"another picture there", other, {1, 1}, Expect::Refused},
                                  {"only a corner of it shown", onlyACornerShown, {1, 1}, Expect::Refused}};
    for (const Case& c : cases) {
        Quad start = truth;
        // The first corner stays put, so the nudge distorts the quad instead of just shifting it.
        // With {4, -3} the other three corners start 5 px off and must end less than 0.5 px from
        // the truth.
        for (std::size_t i = 1; i < 4; ++i) start[i] += c.nudge;
        // Maps picture coordinates to frame coordinates, the direction in which the refined
        // homography is applied to the outline below.
        const cv::Matx33d guess(cv::getPerspectiveTransform(outline.data(), start.data()));
        // The picture is drawn at the true quad while the guess comes from the nudged one, so the
        // refiner has to close the gap from the pixels alone.
        const auto refined = refiner.refine(show(c.shown, truth, scene()), guess, accept.minAlignment);
        if (c.expect != Expect::NoRoughPose) {
            EXPECT_EQ(accept.aligned(refined), c.expect == Expect::Aligned) << c.what;
        }
        // The acceptance test comes before refined is dereferenced, so a refused result is never
        // read for a pose.
        if (c.expect != Expect::Refused && accept.aligned(refined)) {
            EXPECT_LT(worstCorner(project(refined->homography, outline), truth), 0.5) << c.what;
        }
    }
}

TEST(Recognition, TheCameraSaysWhichTargetsWillNotBeFoundReliably) {
    CameraTrackerOptions options;
    options.videoFile = std::string(VELMORA_SOURCE_DIR) + "/content/video/testsrc.mp4";
    options.paceFile = false;
    CameraTrackerBackend backend(options);
    ImageTarget strong, weak;
    strong.targetName = "Painting";
    strong.image = kTargets + "OilPainting.jpg";
    weak.targetName = "Notes";  // a page of faint repeated lines
    weak.image = kSamples + "notes.png";
    EXPECT_TRUE(backend.setTargets({&strong, &weak}).empty());
    std::vector<std::string> notices;
    std::vector<TargetObservation> seen;
    // Rating happens while the backend is polled, so the notice may take many rounds. The loop
    // ends at the first batch that is not empty, before the next call could overwrite it, and
    // gives up after 5000 polls, at least 10 s of sleeping.
    for (int polls = 0; notices.empty() && polls < 5000; ++polls) {
        backend.poll(seen);
        notices = backend.notices();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(notices.size(), 1u);
    // rfind from position 0 matches only at the start of the line. The score itself is left open,
    // so a changed rating does not fail the test while the notice still appears.
    EXPECT_EQ(notices[0].rfind("target Notes rates ", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("/100 as a printed target and will not be found reliably"), std::string::npos)
        << notices[0];
}

}  // namespace
}  // namespace velmora
