/*
 * Builds test images whose right answer is known in advance. A view is turned into four corner
 * positions by a pinhole projection, a picture is warped onto those corners over a cropped
 * background, and blur, noise, compression and a covering patch are then laid on top. The same
 * corners serve as ground truth, which cornerError() compares with what a recogniser reports.
 * Random choices come from the caller's generator, so a fixed seed and an unchanged order of calls
 * give the same frames again.
 */
#include "Scenes.h"

#include <cmath>
#include <ctime>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"
#include "platform/tracking/camera/TargetScore.h"

namespace velmora::bench {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kFovY = 60;
}  // namespace

// The order matters to callers that pick by index: the accuracy benchmark expects box.png at 0 and
// uses entry 2 for its steadiness test.
std::vector<std::string> targetPhotos() {
    return {"box.png",    "graf1.png", "starry_night.jpg", "butterfly.jpg", "building.jpg", "baboon.jpg",
            "fruits.jpg", "home.jpg",  "messi5.jpg",       "HappyFish.jpg", "aero1.jpg",    "leuvenA.jpg"};
}

std::vector<std::string> backgroundPhotos() {
    return {"left01.jpg",      "left05.jpg",       "right09.jpg",      "board.jpg",       "stuff.jpg",
            "smarties.png",    "orange.jpg",       "apple.jpg",        "pic1.png",        "pic3.png",
            "pic5.png",        "rubberwhale1.png", "basketball1.png",  "blox.jpg",        "sudoku.png",
            "notes.png",       "ml.png",           "text_defocus.jpg", "detect_blob.png", "licenseplate_motion.jpg",
            "ellipses.jpg",    "cards.png",        "digits.png",       "chicky_512.png",  "pca_test1.jpg",
            "squirrel_cls.jpg"};
}

std::string samplePath(const std::string& file) { return std::string(VELMORA_OPENCV_SAMPLES) + "/" + file; }

cv::Mat readGrayFile(const std::string& path) {
    cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (m.empty())
        throw Error("cannot read the photograph " + path + " (install opencv-doc, python3-skimage, mate-backgrounds)");
    return m;
}

cv::Mat readGray(const std::string& file) { return readGrayFile(samplePath(file)); }

Quad viewQuad(cv::Size size, const View& v) {
    // Focal length in pixels from the vertical field of view. Dividing by 360 halves the angle
    // while converting it to radians: half of 60 degrees is 30, and 240 / tan(30) is about 416.
    const double focal = (kFrame.height / 2.0) / std::tan(kFovY * kPi / 360);
    Quad q =
        printView(size, kFrame, focal, v.widthShare * kFrame.width, v.tiltDegrees, v.tiltAxisDegrees, v.rollDegrees);
    // The shift is applied after projection, so it moves the print across the image without
    // changing its perspective shape.
    for (auto& p : q) p += cv::Point2f(static_cast<float>(v.offset.x), static_cast<float>(v.offset.y));
    return q;
}

// Expects v.offset to be zero on entry: the correction is measured from the quad as it stands and
// then replaces the offset.
Quad placeInFrame(cv::Size size, View& v, cv::RNG& rng) {
    const Quad centred = viewQuad(size, v);
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(centred.begin(), centred.end()));
    // Room to move on either side, less a 2 pixel margin: a box 300 wide may shift by (640 - 300)
    // / 2 - 2 = 168. A box larger than the frame gets no room and is only centred.
    const double dx = std::max(0.0, (kFrame.width - box.width) / 2.0 - 2),
                 dy = std::max(0.0, (kFrame.height - box.height) / 2.0 - 2);
    // The second term of each sum is needed because perspective makes the far half of a tilted
    // print smaller, so its bounding box is not centred on the frame even at zero offset.
    v.offset = {rng.uniform(-dx, dx + 1e-9) + (kFrame.width / 2.0 - (box.x + box.width / 2.0)),
                rng.uniform(-dy, dy + 1e-9) + (kFrame.height / 2.0 - (box.y + box.height / 2.0))};
    return viewQuad(size, v);
}

cv::Mat backgroundFrame(const cv::Mat& photo, cv::RNG& rng) {
    // The larger ratio is the scale at which the photograph just covers the frame. A 320x240
    // photograph has ratio 2 and is drawn at 1.2 to 3.2; where it falls short of the frame,
    // mirrored edges fill the rest.
    const double scale = rng.uniform(0.6, 1.6) * std::max(static_cast<double>(kFrame.width) / photo.cols,
                                                          static_cast<double>(kFrame.height) / photo.rows);
    const cv::Point2f centre(static_cast<float>(photo.cols * rng.uniform(0.3, 0.7)),
                             static_cast<float>(photo.rows * rng.uniform(0.3, 0.7)));
    cv::Mat m = cv::getRotationMatrix2D(centre, rng.uniform(-30.0, 30.0), scale);
    // The rotation matrix leaves the chosen centre where it was, so these two terms carry it to
    // the middle of the frame.
    m.at<double>(0, 2) += kFrame.width / 2.0 - centre.x;
    m.at<double>(1, 2) += kFrame.height / 2.0 - centre.y;
    cv::Mat out;
    cv::warpAffine(photo, out, m, kFrame, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    if (rng.uniform(0, 2) == 1) cv::flip(out, out, 1);
    return out;
}

// Works in the order of a real camera: optics, sensor, encoder. Swapping blur and noise would
// smooth the noise away. A zero setting skips its step, and a skipped noise step draws nothing
// from the generator.
cv::Mat degrade(const cv::Mat& frame, const Degradation& d, cv::RNG& rng) {
    cv::Mat out = frame.clone();
    if (d.blurSigma > 0) cv::GaussianBlur(out, out, cv::Size(), d.blurSigma);
    if (d.noiseSigma > 0) {
        // Noise is signed, so the sum is made in 16 bits and cut to 0..255 only on the way back;
        // adding in 8 bits would lose the negative half.
        cv::Mat noise(out.size(), CV_16S);
        rng.fill(noise, cv::RNG::NORMAL, 0, d.noiseSigma);
        cv::Mat wide;
        out.convertTo(wide, CV_16S);
        wide += noise;
        wide.convertTo(out, CV_8U);
    }
    if (d.jpegQuality > 0) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, d.jpegQuality});
        out = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    return out;
}

cv::Mat render(const cv::Mat& picture, const Quad& quad, const cv::Mat& background, const Degradation& d,
               cv::RNG& rng) {
    // Shrink the picture close to its size in the frame first, as a lens integrates it;
    // point-sampling a large picture down would alias it into false detail.
    const double share = std::max(cv::norm(quad[1] - quad[0]), cv::norm(quad[2] - quad[3])) / picture.cols;
    cv::Mat source = picture;
    // Leaves the source a quarter larger than its final size for the warp to sample: a picture
    // 1000 wide drawn 256 wide is first shrunk to 320. At a share of 0.8 the factor reaches 1,
    // hence the threshold.
    if (share < 0.8) cv::resize(picture, source, cv::Size(), share * 1.25, share * 1.25, cv::INTER_AREA);
    const float w = static_cast<float>(source.cols), h = static_cast<float>(source.rows);
    const std::array<cv::Point2f, 4> from{cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
    const cv::Mat homography = cv::getPerspectiveTransform(from.data(), quad.data());
    cv::Mat frame = background.clone();
    // The transparent border leaves pixels outside the quad untouched, so the cloned background
    // shows around the print. The background must already be of frame size.
    cv::warpPerspective(source, frame, homography, kFrame, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    if (d.occludedShare > 0) {
        const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end())) &
                             cv::Rect(0, 0, kFrame.width, kFrame.height);
        // The share is of area, so each side takes its square root: 0.25 covers half the width and
        // half the height.
        const double side = std::sqrt(d.occludedShare);
        const cv::Size patch(std::max(1, static_cast<int>(box.width * side)),
                             std::max(1, static_cast<int>(box.height * side)));
        const cv::Point at(box.x + rng.uniform(0, std::max(1, box.width - patch.width)),
                           box.y + rng.uniform(0, std::max(1, box.height - patch.height)));
        const cv::Rect covered = cv::Rect(at, patch) & cv::Rect(0, 0, kFrame.width, kFrame.height);
        // A hand-like patch: a piece of the background from elsewhere, flat-ish and dull.
        cv::Mat cover;
        // Cut to the size of the clipped rectangle, so the copy fits its region exactly even at
        // the frame's edge.
        cv::GaussianBlur(background(cv::Rect(0, 0, covered.width, covered.height)), cover, cv::Size(), 3);
        cover.copyTo(frame(covered));
    }
    return degrade(frame, d, rng);
}

double threadMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Corners are compared by index, so both quads must list them in the same order; a print found
// upside down counts as a large error.
double cornerError(const Quad& a, const Quad& b) {
    double worst = 0;
    for (std::size_t i = 0; i < 4; ++i) worst = std::max(worst, static_cast<double>(cv::norm(a[i] - b[i])));
    return worst;
}

}  // namespace velmora::bench
