#pragma once
// Rates how well a picture will work as an image target, 0-100, from what recognition
// needs: many corner features, spread over the whole picture, not repeating one another,
// and enough contrast to survive print and camera. Prints one line per picture and advice
// a designer can act on.
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

struct TargetRating {
    int score = 0;  // 0-100
    int features = 0;
    double spread = 0;    // share of grid cells holding features, 0-1
    double repeated = 0;  // share of features with a look-alike elsewhere, 0-1
    double contrast = 0;  // spread of grey levels, 0-255
    std::vector<std::string> advice;
};

TargetRating rateTarget(const cv::Mat& gray);

// Rates each file; returns 0, or 1 when any file could not be read (named in `out`).
int targetScore(const std::vector<std::string>& images, std::ostream& out);

}  // namespace velmora
