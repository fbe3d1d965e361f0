// A picture decoded ahead on a work queue: its pixels are the decoder's, a failing decoder
// fails where the pixels are asked for, and pixels asked for before the queue reaches the
// picture come from the asker, who does not wait behind the queue.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/core/Error.h"
#include "platform/core/Texture.h"
#include "platform/core/WorkQueue.h"

using namespace velmora;

TEST(DecodeAhead, PixelsComeFromTheQueueOrFromTheAskerWhenTheQueueIsBusy) {
    WorkQueue queue(WorkQueue::Mode::Thread);
    auto decoded = std::make_shared<Texture>("a.png", [] { return Pixels{3, 2, std::vector<std::uint8_t>(24, 7)}; });
    decoded->decodeAhead(queue);
    EXPECT_EQ(decoded->width(), 3);
    EXPECT_EQ(decoded->pixels().rgba.front(), 7);

    auto broken = std::make_shared<Texture>("b.png", []() -> Pixels { throw Error("b.png is no picture"); });
    broken->decodeAhead(queue);
    EXPECT_THROW((void)broken->pixels(), Error);

    // The queue is held up by a long job: the picture behind it is decoded here.
    std::promise<void> release;
    auto held = queue.run([go = release.get_future()] { go.wait(); });
    const auto asker = std::this_thread::get_id();
    std::thread::id decodedOn;
    auto late = std::make_shared<Texture>("c.png", [&decodedOn] {
        decodedOn = std::this_thread::get_id();
        return Pixels{1, 1, {1, 2, 3, 4}};
    });
    late->decodeAhead(queue);
    EXPECT_TRUE(late->stillDecodingAt(std::chrono::steady_clock::now()));
    EXPECT_EQ(late->pixels().rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(decodedOn, asker);
    release.set_value();
    held.wait();
}
