// A UI rectangle sits inside the nearest rectangle above it, skipping objects without one;
// that look-up is kept between frames, so a rectangle given to an ancestor later must count.
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/RectTransform.h"

using namespace velmora;

TEST(RectTransform, SitsInTheNearestRectangleAboveItAlsoOneAttachedLater) {
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Rects"));
    SceneObject& canvas = scene.createRoot("Canvas");
    auto& outer = canvas.addComponent<RectTransform>();
    outer.anchoredPosition = {540, 960};
    outer.sizeDelta = {1080, 1920};
    SceneObject& group = canvas.createChild("Group");  // no rectangle of its own yet
    auto& button = group.createChild("Button").addComponent<RectTransform>();
    button.anchoredPosition = {10, 0};
    EXPECT_EQ(button.parentRect(), &outer);
    EXPECT_FLOAT_EQ(button.worldPosition().x, 550);

    auto& inner = group.addComponent<RectTransform>();
    inner.anchoredPosition = {100, 0};
    EXPECT_EQ(button.parentRect(), &inner);
    EXPECT_FLOAT_EQ(button.worldPosition().x, 650);
    outer.anchoredPosition.x = 0;  // a moved ancestor moves it at once
    EXPECT_FLOAT_EQ(button.worldPosition().x, 110);
}
