/*
 * Rates how dependably a picture can be recognised once printed, by drawing it in a fixed set of
 * simulated camera views and asking a TargetRecognizer to find it. printView projects the print's
 * corners, trialView paints the picture onto them, and recognitionScore compares the corners found
 * with the known ones to give 0 to 100. unreliableTargets scores the targets already loaded in a
 * recogniser and warns of the weak ones. rateTarget scores one picture by itself and adds
 * measurements that lead to advice but do not enter the score; targetScore prints the outcome for
 * a list of files.
 */
#include "platform/tracking/camera/TargetScore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"
#include "platform/tracking/camera/GrayPicture.h"

namespace velmora {

namespace {

constexpr int kSide = 480;  // the size recognition describes a reference at
constexpr int kGrid = 8;
constexpr int kWantedFeatures = 800;

constexpr double kPi = 3.14159265358979323846;

// The camera views a target is rated in: a 640x480 camera with a 60 degree field of view.
const cv::Size kCamera(640, 480);
// widthShare is the untilted print's width as a fraction of the camera's, so 0.22 of 640 is about
// 141 pixels. tilt, axis and roll are degrees, blur is a Gaussian sigma in pixels and noise a
// standard deviation in grey levels.
struct Trial {
    double widthShare, tilt, axis, roll, blur, noise;
};
// One random generator runs through the trials in order, so inserting or moving a row changes the
// texture and noise of the rows after it, and with them the scores.
constexpr std::array<Trial, 12> kTrials{{{0.22, 0, 0, 20, 1.0, 4},
                                         {0.3, 45, 30, 110, 0.8, 3},
                                         {0.5, 60, 100, 200, 0.8, 3},
                                         {0.3, 30, 60, 290, 1.4, 5},
                                         {0.4, 15, 150, 45, 1.0, 4},
                                         {0.22, 45, 120, 160, 0.8, 3},
                                         {0.55, 0, 0, 330, 1.6, 6},
                                         {0.4, 60, 10, 250, 1.0, 3},
                                         {0.25, 30, 80, 70, 1.2, 5},
                                         {0.35, 55, 140, 300, 0.6, 2},
                                         {0.45, 40, 20, 10, 1.2, 4},
                                         {0.28, 15, 170, 230, 1.6, 4}}};
constexpr int kTrialMargin = 120;     // pixels of surround in each view
constexpr double kSurroundGrain = 1;  // pixels: blur of the surround's random texture
constexpr double kRightCorner = 16;   // pixels: 2% of the camera's diagonal
constexpr double kSureInliers = 60;   // a find this well supported counts in full

// The print in one trial's view, over a textured surround; `truth` gets its corners.
cv::Mat trialView(const cv::Mat& picture, const Trial& trial, cv::RNG& rng, Quad& truth) {
    // Half the height over the tangent of half the angle, about 416 pixels; the 60 degrees are
    // therefore the vertical field of view.
    const double focal = (kCamera.height / 2.0) / std::tan(30 * kPi / 180);
    truth =
        printView(picture.size(), kCamera, focal, trial.widthShare * kCamera.width, trial.tilt, trial.axis, trial.roll);
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(truth.begin(), truth.end()));
    // Moves the corners from camera to view coordinates. The view is the print's bounding box plus
    // a margin, not the camera's frame, so the print is whole even where a corner would fall
    // outside 640x480.
    for (auto& p : truth)
        p -= cv::Point2f(static_cast<float>(box.x - kTrialMargin), static_cast<float>(box.y - kTrialMargin));
    const cv::Size size(box.width + 2 * kTrialMargin, box.height + 2 * kTrialMargin);
    // Shrunk close to its size in view first, as a lens integrates it.
    const double share = trial.widthShare * kCamera.width / picture.cols;
    cv::Mat source = picture;
    // The source keeps 1.25 times its size in view, leaving the warp a little detail to sample. A
    // picture 320 wide shown 141 wide has a share of 0.44 and shrinks by 0.55; from 0.8 up the
    // factor would reach 1 and enlarge it.
    if (share < 0.8) cv::resize(picture, source, cv::Size(), share * 1.25, share * 1.25, cv::INTER_AREA);
    const auto w = static_cast<float>(source.cols), h = static_cast<float>(source.rows);
    const std::array<cv::Point2f, 4> corners{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h),
                                             cv::Point2f(0, h)};
    // A real scene around the print gives the recogniser chance matches to refuse and costs
    // a print with only commonplace features its finds; fine random texture does the same.
    cv::Mat surround(size, CV_32F), view;
    rng.fill(surround, cv::RNG::UNIFORM, 0, 1);
    cv::GaussianBlur(surround, surround, cv::Size(), kSurroundGrain);
    // Blurring narrows the range of the texture, so it is stretched back, stopping short of black
    // and white to leave room for the noise.
    cv::normalize(surround, surround, 40, 215, cv::NORM_MINMAX);
    surround.convertTo(view, CV_8U);
    // The transparent border leaves pixels outside the print untouched, which is why the surround
    // must already be in the view, at this size and type.
    cv::warpPerspective(source, view, cv::getPerspectiveTransform(corners.data(), truth.data()), size, cv::INTER_LINEAR,
                        cv::BORDER_TRANSPARENT);
    cv::GaussianBlur(view, view, cv::Size(), trial.blur);
    // Noise is added in signed 16 bits so that negative values survive; the conversion back
    // clamps, so 250 + 10 becomes 255 instead of wrapping.
    cv::Mat noise(size, CV_16S), wide;
    rng.fill(noise, cv::RNG::NORMAL, 0, trial.noise);
    view.convertTo(wide, CV_16S);
    wide += noise;
    wide.convertTo(view, CV_8U);
    return view;
}

// The third of the picture with the fewest features, in a designer's words.
std::string emptiestPart(const std::vector<cv::KeyPoint>& keypoints, cv::Size size) {
    static const std::array<const char*, 9> names{"top left", "top",         "top right", "left",        "centre",
                                                  "right",    "bottom left", "bottom",    "bottom right"};
    std::array<int, 9> count{};
    for (const auto& k : keypoints) {
        // Column 0 to 2, the clamp catching a feature right at the far edge; in a picture 480
        // wide, x = 400 gives 2.5 and so column 2.
        const int cx = std::min(2, static_cast<int>(k.pt.x * 3 / size.width));
        const int cy = std::min(2, static_cast<int>(k.pt.y * 3 / size.height));
        ++count[static_cast<std::size_t>(cy * 3 + cx)];
    }
    // On a tie the first part in reading order wins, so no features at all gives "top left".
    return names[static_cast<std::size_t>(std::min_element(count.begin(), count.end()) - count.begin())];
}

}  // namespace

// Projects a flat print centred on the optical axis into a frame of the given size. Untilted, it
// comes out `width` pixels wide. The corners run top left, top right, bottom right, bottom left as
// seen on the print, and callers pair them by index.
Quad printView(cv::Size size, cv::Size frame, double focal, double width, double tilt, double axis, double roll) {
    const double aspect = static_cast<double>(size.height) / size.width;
    const double a = axis * kPi / 180, t = tilt * kPi / 180, r = roll * kPi / 180;
    cv::Matx33d tilted, rolled;
    // The vector's direction is the tilt axis, lying in the print's plane, and its length is the
    // angle: axis 0 tilts about the horizontal, 90 about the vertical.
    cv::Rodrigues(cv::Vec3d(std::cos(a), std::sin(a), 0) * t, tilted);
    cv::Rodrigues(cv::Vec3d(0, 0, r), rolled);
    // Tilt applies first, then roll about the optical axis, so roll turns the finished view
    // without changing its foreshortening.
    const cv::Matx33d rotation = rolled * tilted;
    // A print one unit wide, `focal / width` units away.
    const double z = focal / width;
    const std::array<cv::Vec3d, 4> corners{cv::Vec3d(-0.5, -aspect / 2, 0), cv::Vec3d(0.5, -aspect / 2, 0),
                                           cv::Vec3d(0.5, aspect / 2, 0), cv::Vec3d(-0.5, aspect / 2, 0)};
    Quad q;
    for (std::size_t i = 0; i < 4; ++i) {
        // The division by depth below needs each corner in front of the camera, p[2] > 0.
        const cv::Vec3d p = rotation * corners[i] + cv::Vec3d(0, 0, z);
        q[i] = cv::Point2f(static_cast<float>(frame.width / 2.0 + focal * p[0] / p[2]),
                           static_cast<float>(frame.height / 2.0 + focal * p[1] / p[2]));
    }
    return q;
}

// Each trial earns between 0 and 1, and a miss or a misplaced find earns nothing. Nine full finds
// and one with 30 inliers give 9.5 of 12, a score of 79.
int recognitionScore(const TargetRecognizer& recognizer, int t) {
    const ReferencePicture& ref = recognizer.target(t);
    cv::RNG rng(20261224);  // the same views, and the same score, every time
    FrameFeatures features;
    double sum = 0;
    for (const Trial& trial : kTrials) {
        Quad truth;
        const cv::Mat view = trialView(ref.picture, trial, rng, truth);
        recognizer.describe(view, features);
        const auto found = recognizer.locate(features, view, t);
        if (!found) continue;
        const Quad seen = project(found->homography, ref.outline());
        double worst = 0;
        // The worst corner decides, so a pose right at three corners and off at the fourth fails.
        for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, static_cast<double>(cv::norm(seen[c] - truth[c])));
        if (worst <= kRightCorner) sum += std::min(1.0, found->inliers / kSureInliers);
    }
    return static_cast<int>(std::lround(100 * sum / kTrials.size()));
}

// The views are matched against everything the recogniser holds, so a target's score here may
// differ from the one rateTarget gives it alone.
std::vector<std::string> unreliableTargets(const TargetRecognizer& recognizer) {
    std::vector<int> scores(recognizer.size());
    // Each task writes just its own element of `scores`; the lines are built afterwards in one
    // thread, which keeps them in target order.
    cv::parallel_for_(cv::Range(0, static_cast<int>(scores.size())), [&](const cv::Range& range) {
        for (int t = range.start; t < range.end; ++t)
            scores[static_cast<std::size_t>(t)] = recognitionScore(recognizer, t);
    });
    std::vector<std::string> lines;
    for (std::size_t t = 0; t < scores.size(); ++t) {
        if (scores[t] >= kReliableScore) continue;
        lines.push_back("target " + recognizer.target(static_cast<int>(t)).name + " rates " +
                        std::to_string(scores[t]) +
                        "/100 as a printed target and will not be found reliably; velmora target-score says why");
    }
    return lines;
}

// Expects a non-empty 8-bit single-channel picture: the scale divides by its longer side and the
// contrast reads its pixels as bytes.
TargetRating rateTarget(const cv::Mat& gray) {
    TargetRating r;
    const double k = static_cast<double>(kSide) / std::max(gray.cols, gray.rows);
    cv::Mat work;
    cv::resize(gray, work, cv::Size(), k, k, k < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);

    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    // At most 2000 features, with a 5 pixel edge threshold so that detail near the border counts.
    cv::ORB::create(2000, 1.2f, 8, 5)->detectAndCompute(work, cv::noArray(), keypoints, descriptors);
    r.features = static_cast<int>(keypoints.size());

    std::array<int, kGrid * kGrid> cells{};
    for (const auto& p : keypoints) {
        const int cx = std::min(kGrid - 1, static_cast<int>(p.pt.x * kGrid / work.cols));
        const int cy = std::min(kGrid - 1, static_cast<int>(p.pt.y * kGrid / work.rows));
        ++cells[static_cast<std::size_t>(cy * kGrid + cx)];
    }
    // Share of the 64 cells holding at least one feature; the 0.75 asked for below is 48 cells.
    r.spread =
        static_cast<double>(std::count_if(cells.begin(), cells.end(), [](int c) { return c > 0; })) / cells.size();

    // A feature repeats when another one, somewhere else, has nearly the same descriptor:
    // recognition cannot tell them apart.
    int repeated = 0;
    if (!descriptors.empty()) {
        std::vector<std::vector<cv::DMatch>> knn;
        // Matching the set against itself normally returns each feature as its own best match,
        // hence two neighbours. Between identical descriptors the other one may come first, so the
        // indices are checked, not the position.
        cv::BFMatcher(cv::NORM_HAMMING).knnMatch(descriptors, descriptors, knn, 2);
        for (const auto& m : knn) {
            if (m.size() < 2) continue;
            const cv::DMatch& other = m[0].trainIdx == m[0].queryIdx ? m[1] : m[0];
            const double apart = cv::norm(keypoints[static_cast<std::size_t>(other.queryIdx)].pt -
                                          keypoints[static_cast<std::size_t>(other.trainIdx)].pt);
            // Two features within 12 pixels are usually the same detail found twice, not a repeat
            // elsewhere.
            if (other.distance < 40 && apart > 12) ++repeated;
        }
    }
    r.repeated = r.features > 0 ? static_cast<double>(repeated) / r.features : 0;

    std::vector<uchar> levels(work.begin<uchar>(), work.end<uchar>());
    std::sort(levels.begin(), levels.end());
    // The spread between the 5th and 95th percentiles, so a few extreme pixels do not pass for
    // contrast.
    r.contrast = levels.empty() ? 0 : levels[levels.size() * 95 / 100] - levels[levels.size() * 5 / 100];

    try {
        TargetRecognizer alone;
        // Takes the original picture, not `work`, since the recogniser does its own scaling.
        alone.add("rated", gray);
        r.score = recognitionScore(alone, 0);
    } catch (const Error&) {
        r.score = 0;  // too few features to be described at all
    }

    // Each piece of advice is judged separately from the score, so a good target can still receive
    // some.
    if (r.features < kWantedFeatures) {
        r.advice.push_back("few corner features (" + std::to_string(r.features) +
                           "): add fine detail, lettering or texture; flat colour and soft gradients give none");
    }
    if (r.spread < 0.75) {
        r.advice.push_back("features gather in part of the picture: add detail to the " +
                           emptiestPart(keypoints, work.size()));
    }
    if (r.repeated > 0.1) {
        r.advice.push_back(std::to_string(static_cast<int>(std::lround(r.repeated * 100))) +
                           "% of features repeat elsewhere: break up tiles, grids, stripes and repeated logos");
    }
    if (r.contrast < 100) {
        r.advice.push_back("low contrast: widen the tonal range with darker darks and lighter lights");
    }
    return r;
}

// An unreadable file is reported and skipped, and makes the returned status 1; a poor score leaves
// it at 0.
int targetScore(const std::vector<std::string>& images, std::ostream& out) {
    int status = 0;
    for (const std::string& file : images) {
        const cv::Mat gray = readGrayPicture(file);
        if (gray.empty()) {
            out << file << ": cannot read this picture\n";
            status = 1;
            continue;
        }
        const TargetRating r = rateTarget(gray);
        const char* verdict = r.score >= 80 ? "good target" : r.score >= kReliableScore ? "usable" : "poor target";
        out << file << ": " << r.score << "/100 " << verdict << " (features " << r.features << ", spread "
            << std::lround(r.spread * 100) << "%, repeated " << std::lround(r.repeated * 100) << "%, contrast "
            << std::lround(r.contrast) << ")\n";
        for (const auto& a : r.advice) out << "  - " << a << "\n";
    }
    return status;
}

}  // namespace velmora
