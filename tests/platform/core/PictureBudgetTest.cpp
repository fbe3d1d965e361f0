// Decoded pictures share one budget: past it a picture shows as a failed load, and a
// picture's share comes back when its last holder lets it go.
#include <gtest/gtest.h>

#include "platform/core/Assets.h"
#include "platform/core/PictureBudget.h"

using namespace velmora;

namespace {

Pixels square(int side) {
    return {side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 9)};
}

}  // namespace

TEST(PictureBudget, PicturesPastTheBudgetFailAsFailedLoadsUntilOthersLetGo) {
    PictureBudget budget(2 * 64 * 64 * 4);
    const auto decodeSquare = [] { return square(64); };
    auto first = std::make_shared<Texture>("1.png", decodeSquare, &budget);
    auto second = std::make_shared<Texture>("2.png", decodeSquare, &budget);
    auto third = std::make_shared<Texture>("3.png", decodeSquare, &budget);
    EXPECT_EQ(budget.inUse(), 0u) << "nothing is counted before it is decoded";
    EXPECT_EQ(first->width(), 64);
    EXPECT_EQ(second->width(), 64);
    EXPECT_EQ(third->pixels().rgba, Texture::failedLoadPixels().rgba);
    EXPECT_EQ(budget.inUse(), budget.limit());

    first.reset();
    EXPECT_EQ(budget.inUse(), budget.limit() / 2);
    auto fourth = std::make_shared<Texture>("4.png", decodeSquare, &budget);
    EXPECT_EQ(fourth->width(), 64);
    EXPECT_FALSE(budget.take(1)) << "a share past the limit";
}

TEST(PictureBudget, SharesOutliveTheirBudget) {
    PictureShare share;
    {
        PictureBudget budget(100);
        share = budget.take(100);
        ASSERT_TRUE(share);
    }
    share.reset();  // must not touch the budget that is gone
}

TEST(PictureBudget, TheScenesPicturesCountAgainstIt) {
    PictureBudget budget(64 * 64 * 4);
    Assets assets{VELMORA_SOURCE_DIR, [](const std::string&) { return square(64); }, &budget};
    const TexturePtr card = assets.texture("content/targets/Card_Torvin.jpg");
    EXPECT_EQ(card->width(), 64);
    EXPECT_EQ(assets.texture("content/targets/Card_Yorra.jpg")->pixels().rgba, Texture::failedLoadPixels().rgba);
}
