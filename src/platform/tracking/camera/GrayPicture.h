#pragma once
// Reference pictures as the tracker sees them: one grey channel.
#include <string>

#include <opencv2/core.hpp>

namespace velmora {

// The JPEG or PNG picture at `path` in grey; empty when it is missing or cannot be decoded.
cv::Mat readGrayPicture(const std::string& path);

}  // namespace velmora
