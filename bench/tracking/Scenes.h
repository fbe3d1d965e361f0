#pragma once
// Synthetic camera frames for the tracking benchmarks: real photographs used as printed
// targets, seen by a 640x480 pinhole camera at a chosen tilt, roll, size and place over
// other real photographs, then degraded the way a camera degrades them.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracking/camera/TargetRecognizer.h"

namespace velmora::bench {

const cv::Size kFrame{640, 480};

// The photographs used as targets and as target-free backgrounds (never overlapping).
std::vector<std::string> targetPhotos();
std::vector<std::string> backgroundPhotos();
std::string samplePath(const std::string& file);
cv::Mat readGray(const std::string& file);  // one of OpenCV's sample photographs
cv::Mat readGrayFile(const std::string& path);

struct View {
    double tiltDegrees = 0;  // the print turned away from the camera
    double tiltAxisDegrees = 0;
    double rollDegrees = 0;   // turned within its plane
    double widthShare = 0.4;  // the print's width as a share of the frame's width
    cv::Point2d offset;       // of the centre from the frame's centre, pixels
};

struct Degradation {
    double blurSigma = 0;
    double noiseSigma = 0;
    int jpegQuality = 0;       // 0: none
    double occludedShare = 0;  // of the print's bounding box, covered by a patch of background
};

// Where the corners of a `size` picture land for `view`.
Quad viewQuad(cv::Size size, const View& view);
// Moves `view` to a random place where the whole print is in the frame; its corners there.
Quad placeInFrame(cv::Size size, View& view, cv::RNG& rng);
// A random 640x480 crop of a background, scaled, turned and flipped.
cv::Mat backgroundFrame(const cv::Mat& photo, cv::RNG& rng);
// Draws the picture at `quad` over `background` and applies `degradation`.
cv::Mat render(const cv::Mat& picture, const Quad& quad, const cv::Mat& background, const Degradation& degradation,
               cv::RNG& rng);
cv::Mat degrade(const cv::Mat& frame, const Degradation& degradation, cv::RNG& rng);

// Processor time of this thread: on a machine shared with other work, wall time would
// measure the other work too.
double threadMilliseconds();

// Largest corner distance between two quads.
double cornerError(const Quad& a, const Quad& b);

}  // namespace velmora::bench
