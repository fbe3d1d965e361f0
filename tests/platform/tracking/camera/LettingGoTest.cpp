// When the tracker lets a print go and when it holds on: a shipped card followed frame by
// frame at 30 fps over a real photograph, then covered, cut away from, slid out of view,
// passed over by a hand or shaken with motion blur.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/tracking/camera/TargetTracker.h"

namespace velmora {
namespace {

const cv::Size kFrame(640, 480);
constexpr int kSettle = 20;  // frames held still before the case's event

cv::Mat grayPicture(const std::string& path, cv::Size size = {}) {
    cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(m.empty()) << path;
    if (!m.empty() && size.width > 0) cv::resize(m, m, size, 0, 0, cv::INTER_AREA);
    return m;
}

// What frame `i` shows: the card's top-left corner (it is 240 px wide), whether a hand
// covers it, whether the camera looks elsewhere, and the motion blur's length across.
struct Shot {
    cv::Point2f at{200, 150};
    bool covered = false;
    bool elsewhere = false;
    int blur = 0;
};

struct Case {
    const char* what;
    std::function<Shot(int i)> shot;
    std::vector<TrackingStatus> statuses;  // the changes of status reported, in order
    int goneAt = -1;                       // the frame from which the print is gone, if it goes
};

TEST(LettingGo, ContentGoesWithinThreeFramesOfThePrintAndStaysThroughAPassingHand) {
    const cv::Mat card = grayPicture(std::string(VELMORA_SOURCE_DIR) + "/content/targets/Card_Torvin.jpg");
    const cv::Mat background = grayPicture("/usr/share/doc/opencv-doc/examples/data/stuff.jpg", kFrame);
    const cv::Mat other = grayPicture("/usr/share/doc/opencv-doc/examples/data/baboon.jpg", kFrame);
    cv::Mat printed;
    cv::resize(card, printed, cv::Size(240, 240 * card.rows / card.cols), 0, 0, cv::INTER_AREA);

    using S = TrackingStatus;
    const std::vector<Case> cases{
        {"covered for good", [](int i) { return Shot{.covered = i >= kSettle}; }, {S::Tracked, S::NoPose}, kSettle},
        {"cut away from", [](int i) { return Shot{.elsewhere = i >= kSettle}; }, {S::Tracked, S::NoPose}, kSettle},
        // Half of it is out of the frame from frame kSettle + 16.
        {"slid out of view",
         [](int i) {
             return Shot{.at = {200.0f + 20.0f * static_cast<float>(std::max(0, i - kSettle)), 150}};
         },
         {S::Tracked, S::NoPose},
         kSettle + 16},
        {"covered by a passing hand for two frames",
         [](int i) { return Shot{.covered = i == kSettle || i == kSettle + 1}; },
         {S::Tracked}},
        {"shaken at 4 Hz with motion blur",
         [](int i) {
             const double phase = 2 * 3.14159265358979323846 * 4 * i / 30.0;
             return Shot{.at = {200.0f + 20.0f * static_cast<float>(std::sin(phase)), 150},
                         .blur = static_cast<int>(std::abs(8 * std::cos(phase)))};
         },
         {S::Tracked}},
    };
    for (const Case& c : cases) {
        TargetTracker tracker;
        tracker.addTarget("Card", card);
        std::vector<TrackingStatus> statuses;
        int lostAt = -1;
        for (int i = 0; i < kSettle + 30; ++i) {
            const Shot s = c.shot(i);
            cv::Mat frame = (s.elsewhere ? other : background).clone();
            const cv::Rect place = cv::Rect(cv::Point(cvRound(s.at.x), cvRound(s.at.y)), printed.size());
            const cv::Rect visible = place & cv::Rect({}, kFrame);
            if (!s.elsewhere && visible.area() > 0) printed(visible - place.tl()).copyTo(frame(visible));
            if (s.covered) frame(visible).setTo(90);  // a dull hand over the whole card
            if (s.blur > 1) cv::blur(frame, frame, cv::Size(s.blur, 1));
            std::vector<TargetObservation> changes;
            tracker.process(frame, i / 30.0, changes);
            for (const auto& o : changes) {
                if (!statuses.empty() && statuses.back() == o.status) continue;
                statuses.push_back(o.status);
                if (o.status == S::NoPose && lostAt < 0) lostAt = i;
            }
        }
        EXPECT_EQ(statuses, c.statuses) << c.what;
        if (c.goneAt >= 0) {
            // Shown on at most three frames once the print is gone.
            EXPECT_GE(lostAt, c.goneAt) << c.what;
            EXPECT_LE(lostAt, c.goneAt + 3) << c.what;
        }
    }
}

}  // namespace
}  // namespace velmora
