// The shipped videos as a visitor sees them: each one moves, and the painting's film begins
// on the print itself, so the fade from print to film shows nothing but the print coming to
// life.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/image/ImageCodec.h"
#include "platform/video/FfmpegDecoder.h"

using namespace velmora;

namespace {

constexpr int kColumns = 64;
constexpr int kRows = 48;

// The picture's mean colour in each cell of a kColumns x kRows grid: pictures of different
// sizes compare cell by cell.
std::vector<double> cellMeans(const Pixels& p) {
    std::vector<double> sums(kColumns * kRows * 3, 0);
    std::vector<int> counts(kColumns * kRows, 0);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int cell = (y * kRows / p.height) * kColumns + x * kColumns / p.width;
            const std::size_t at = (static_cast<std::size_t>(y) * p.width + x) * 4;
            for (int c = 0; c < 3; ++c) sums[cell * 3 + c] += p.rgba[at + c];
            ++counts[cell];
        }
    }
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] /= counts[i / 3];
    return sums;
}

// Mean difference of two pictures' cells, in 8-bit levels.
double difference(const Pixels& a, const Pixels& b) {
    const auto ma = cellMeans(a), mb = cellMeans(b);
    double sum = 0;
    for (std::size_t i = 0; i < ma.size(); ++i) sum += std::abs(ma[i] - mb[i]);
    return sum / static_cast<double>(ma.size());
}

std::vector<Pixels> firstMiddleLast(const std::string& path) {
    FfmpegDecoder decoder(path, path);
    std::vector<Pixels> frames;
    while (auto frame = decoder.next()) frames.push_back(std::move(frame->pixels));
    if (frames.empty()) return {};
    return {frames.front(), frames[frames.size() / 2], frames.back()};
}

}  // namespace

TEST(ShippedVideos, EachMovesOverItsLength) {
    for (const auto& entry : std::filesystem::directory_iterator(VELMORA_SOURCE_DIR "/content/video")) {
        if (entry.path().extension() != ".mp4") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto frames = firstMiddleLast(entry.path());
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_GT(difference(frames[0], frames[1]), 1.0);
    }
}

TEST(ShippedVideos, ThePaintingsFilmBeginsOnThePrintAndComesBackToIt) {
    const Pixels print = decodeImageFile(VELMORA_SOURCE_DIR "/content/targets/OilPainting.jpg");
    const auto frames = firstMiddleLast(VELMORA_SOURCE_DIR "/content/video/painting.mp4");
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(static_cast<double>(frames[0].width) / frames[0].height,
                static_cast<double>(print.width) / print.height, 0.01);
    EXPECT_LT(difference(frames[0], print), 2.0);
    EXPECT_GT(difference(frames[1], print), 2 * difference(frames[0], print));
    EXPECT_LT(difference(frames[2], print), 2.5);  // the loop closes where it began
}
