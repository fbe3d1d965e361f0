/*
 * Loads a reference picture and reduces it to one grey channel, giving an empty matrix instead of
 * an error on failure.
 */
#include "platform/tracking/camera/GrayPicture.h"

#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"
#include "platform/image/ImageCodec.h"

namespace velmora {

cv::Mat readGrayPicture(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    Pixels pixels;
    try {
        pixels = decodeImageFile(path);
    } catch (const Error&) {
        return {};
    }
    cv::Mat gray;
    // The inner matrix only borrows the decoded pixels; the grey result has its own memory and
    // outlives them.
    cv::cvtColor(cv::Mat(pixels.height, pixels.width, CV_8UC4, pixels.rgba.data()), gray, cv::COLOR_RGBA2GRAY);
    return gray;
}

}  // namespace velmora
