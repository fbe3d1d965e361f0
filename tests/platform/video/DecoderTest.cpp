/*
 * Decodes a committed ramp clip whose frames can be told by colour, and opens files made at run
 * time that the decoder must refuse. The decoder takes a path to open and a second name for its
 * messages; opening happens in the constructor, so a refusal is an Error thrown there. Once open,
 * next() hands out frames until it returns nothing, and seek() chooses the frame that the
 * following next() returns. The refusal tests write their files into a tests-video folder under
 * the build directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Error.h"
#include "platform/video/FfmpegDecoder.h"

using namespace velmora;

namespace {

const std::string kRamp = std::string(VELMORA_SOURCE_DIR) + "/content/video/ramp.mp4";

// Frame n of the ramp is flat: red 8n, green 255 - 8n, blue 128 (less what 4:2:0 loses).
void expectRampFrame(const VideoFrame& frame, std::int64_t n) {
    // An ASSERT in a helper returns from the helper alone, which is enough here to keep the reads
    // below inside the buffer.
    ASSERT_EQ(frame.pixels.rgba.size(), 64u * 48u * 4u);
    // Row 24, column 32, at 4 bytes a pixel: byte 6272 of 12288, far from the edges.
    const std::size_t middle = (24 * 64 + 32) * 4;
    EXPECT_NEAR(frame.pixels.rgba[middle + 0], 8 * n, 4) << "frame " << n;
    EXPECT_NEAR(frame.pixels.rgba[middle + 1], 255 - 8 * n, 4) << "frame " << n;
    EXPECT_NEAR(frame.pixels.rgba[middle + 2], 128, 4) << "frame " << n;
    EXPECT_EQ(frame.pixels.rgba[middle + 3], 255);
}

}  // namespace

TEST(FfmpegDecoder, DecodesEveryFrameOfAClipInOrderWithItsPixels) {
    FfmpegDecoder decoder(kRamp, "content/video/ramp.mp4");
    EXPECT_EQ(decoder.info().width, 64);
    EXPECT_EQ(decoder.info().height, 48);
    EXPECT_DOUBLE_EQ(decoder.info().frameRate, 30.0);
    EXPECT_EQ(decoder.info().frameCount, 30);

    std::int64_t count = 0;
    while (auto frame = decoder.next()) {
        EXPECT_EQ(frame->index, count);
        EXPECT_DOUBLE_EQ(frame->time, static_cast<double>(count) / 30.0);
        EXPECT_EQ(frame->pixels.width, 64);
        EXPECT_EQ(frame->pixels.height, 48);
        // First, early and last frame: red should be near 0, 40 and 232, green near 255, 215 and
        // 23.
        if (count == 0 || count == 5 || count == 29) expectRampFrame(*frame, count);
        ++count;
    }
    EXPECT_EQ(count, 30);
    // Asking again after the end must give nothing again, not an error or a repeated frame.
    EXPECT_FALSE(decoder.next());
}

TEST(FfmpegDecoder, SeeksToAFrameBetweenKeyFramesAndBackToTheStart) {
    FfmpegDecoder decoder(kRamp, "ramp");
    decoder.seek(17);  // key frames every 10: decoding starts at 10 and skips to 17
    auto frame = decoder.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->index, 17);
    expectRampFrame(*frame, 17);
    // Run to the end first, so that the seek back starts from a decoder with nothing left to give.
    while (decoder.next()) {
    }
    decoder.seek(0);
    frame = decoder.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->index, 0);
}

// Videos made here with the ffmpeg tool, each small on disk and asking for more than a
// frame may cost: refused on opening, before their frames are decoded.
TEST(FfmpegDecoder, RefusesVideosPastTheFrameSizeAndRateLimits) {
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "tests-video";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        const char* source;  // ffmpeg's lavfi colour source: size, rate, length
        const char* message;
    };
    // 4112 x 4112 is 16,908,544 pixels, just past the limit, while the second clip has tiny frames
    // and breaks the rate limit alone.
    const Case cases[] = {
        {"huge.mp4", "color=black:s=4112x4112:r=1:d=1", "its frames are 4112 x 4112, more than 16 Mpx"},
        {"fast.mp4", "color=black:s=16x16:r=1000:d=0.05", "its frame rate (1000 a second) is above 240"},
    };
    for (const Case& c : cases) {
        const auto file = dir / c.name;
        const std::string make = "ffmpeg -loglevel error -y -f lavfi -i " + std::string(c.source) +
                                 " -c:v libx264 -preset ultrafast " + file.string();
        // Needs an ffmpeg with libx264 on the PATH; -y in the command overwrites what an earlier
        // run left, so the test can be repeated.
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        try {
            FfmpegDecoder decoder(file.string(), c.name);
            // Reached when the constructor does not throw; without it a video wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << c.name << " opened";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST(FfmpegDecoder, AFileThatIsNotAVideoIsAnErrorNamingIt) {
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "tests-video";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "garbage.mp4", std::ios::binary) << std::string(4096, '\x5a');
    // Opening the stream is what creates the file, with no bytes in it; missing.mp4 is
    // deliberately not created.
    std::ofstream(dir / "empty.mp4", std::ios::binary).flush();
    for (const char* name : {"missing.mp4", "garbage.mp4", "empty.mp4"}) {
        try {
            FfmpegDecoder decoder((dir / name).string(), name);
            ADD_FAILURE() << name << " opened";
        } catch (const Error& e) {
            // The message must carry the second constructor argument, not the full path that was
            // opened.
            EXPECT_THAT(e.what(), ::testing::StartsWith("cannot open video " + std::string(name) + ": ")) << name;
        }
    }
}
