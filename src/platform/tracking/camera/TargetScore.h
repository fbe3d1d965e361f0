#pragma once
// Rates how well a picture will work as an image target, 0-100: the recogniser itself looks
// for the picture in a fixed set of camera views (small, tilted up to 60 degrees, blurred,
// noisy, over a textured surround) and the score is how surely it finds it there. Advice a designer can act on comes
// from what recognition needs: many corner features, spread over the whole picture, not
// repeating one another, and enough contrast to survive print and camera.
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracking/camera/TargetRecognizer.h"

namespace velmora {

// Below this score a target is found in fewer than about half the frames that show it.
constexpr int kReliableScore = 50;

struct TargetRating {
    int score = 0;  // 0-100
    int features = 0;
    double spread = 0;    // share of grid cells holding features, 0-1
    double repeated = 0;  // share of features with a look-alike elsewhere, 0-1
    double contrast = 0;  // spread of grey levels, 0-255
    std::vector<std::string> advice;
};

TargetRating rateTarget(const cv::Mat& gray);

// How surely `recognizer` finds its target `t` in the rating's camera views, 0-100; the
// other targets it holds compete for the views' features as they would in the camera.
int recognitionScore(const TargetRecognizer& recognizer, int t);

// One line for each target of `recognizer` that scores below kReliableScore.
std::vector<std::string> unreliableTargets(const TargetRecognizer& recognizer);

// Where the corners of a `size` picture land when a print `width` pixels wide at the middle
// of a `frame` camera with focal length `focal` is tilted by `tilt` degrees about an axis
// at `axis` degrees in its plane and turned by `roll` degrees within it.
Quad printView(cv::Size size, cv::Size frame, double focal, double width, double tilt, double axis, double roll);

// Rates each file; returns 0, or 1 when any file could not be read (named in `out`).
int targetScore(const std::vector<std::string>& images, std::ostream& out);

}  // namespace velmora
