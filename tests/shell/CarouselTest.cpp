// The snapping strips on a canvas whose centre marker sits at world x 540: a button's
// offset from the marker is -(strip x + button x).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Widgets.h"
#include "shell/ScrollRectSnap.h"
#include "shell/ScrollRectSnap1.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds the same small scene around either kind of strip, ready for its first step. The strip's
// start-up runs in that step, so a test can still change positions and pictures before it.
template <class Strip>
struct StripScene {
    explicit StripScene(const std::vector<float>& buttonX) {
        SceneObject& canvas = scene.createRoot("Canvas");
        auto& root = canvas.addComponent<RectTransform>();
        root.anchoredPosition = {540, 960};
        root.sizeDelta = {1080, 1920};
        SceneObject& marker = canvas.createChild("Center");
        strip.center = &marker.addComponent<RectTransform>();
        SceneObject& panel = canvas.createChild("Panel");
        strip.panel = &panel.addComponent<RectTransform>();
        for (std::size_t i = 0; i < buttonX.size(); ++i) {
            SceneObject& button = panel.createChild("Button" + std::to_string(i));
            // The y of 7 is there to be found unchanged after a button has been moved along x.
            button.addComponent<RectTransform>().anchoredPosition = {buttonX[i], 7};
            strip.bttn.push_back(&button.addComponent<Button>());
            button.createChild("Icon").addComponent<RawImage>();
        }
        // The sink keeps a pointer to this object, so a StripScene has to stay where it was built.
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
    }
    // The "template" keyword is required because the type of the expression before it depends on
    // Strip.
    RectTransform& button(int i) {
        return *strip.bttn[static_cast<std::size_t>(i)]->object().template get<RectTransform>();
    }
    RawImage& picture(int i) {
        return *strip.bttn[static_cast<std::size_t>(i)]->object().template findInTree<RawImage>();
    }

    // The order of these members matters: the scene is installed in the engine, and the strip is
    // created in the scene, each while the object is being constructed.
    Engine engine;
    std::vector<std::string> log;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    Strip& strip = scene.createRoot("Carousel").template addComponent<Strip>();
};

// For example, 5 buttons with spacing 300 from -150 stand at -150, 150, 450, 750 and 1050.
std::vector<float> evenlySpaced(int count, float spacing, float first = 0) {
    std::vector<float> x;
    for (int i = 0; i < count; ++i) x.push_back(first + spacing * static_cast<float>(i));
    return x;
}

// A strip of four evenly spaced buttons and a fifth placed freely, with the x expected for the
// fifth after one step.
struct Wrap {
    float spacing;
    float lastX;  // the fifth button's anchored x
    float wrappedX;
};

class CarouselWrap : public ::testing::TestWithParam<Wrap> {};

TEST_P(CarouselWrap, MovesAButtonOneLapOnlyBeyondTwelveHundredUnits) {
    std::vector<float> x = evenlySpaced(4, GetParam().spacing);
    x.push_back(GetParam().lastX);
    StripScene<ScrollRectSnap> s(x);
    // A frame time of 0 runs the strip's update but leaves the glide without effect, so the strip
    // stays at x 0.
    s.engine.step(0);
    EXPECT_FLOAT_EQ(s.button(4).anchoredPosition.x, GetParam().wrappedX);
    EXPECT_FLOAT_EQ(s.button(4).anchoredPosition.y, 7);
    EXPECT_FLOAT_EQ(s.strip.distance[4], std::abs(GetParam().lastX));  // measured before the move
}

// One lap is five times the whole-number spacing. With 300 it is 1500: -1201 becomes 299 and 1201
// becomes -299, while exactly 1200 on either side stays. A spacing of 299.7 counts as 299, so the
// lap is 1495. A negative spacing gives the same lap as a positive one.
INSTANTIATE_TEST_SUITE_P(Bounds, CarouselWrap,
                         ::testing::Values(Wrap{300, -1200, -1200}, Wrap{300, 1200, 1200}, Wrap{300, -1201, 299},
                                           Wrap{300, 1201, -299}, Wrap{299.7f, 1201, 1201 - 1495},
                                           Wrap{-300, 1201, -299}));  // a strip laid out leftwards

TEST(Carousel, TakesItsSpacingInWholeUnitsAndSizesItsArraysAtStartUp) {
    StripScene<ScrollRectSnap> s(evenlySpaced(5, 299.7f));
    s.engine.step(0);
    // Cut down, not rounded, which would give 300. The offsets further down keep the fraction.
    EXPECT_EQ(s.strip.bttnDistance, 299);
    EXPECT_EQ(s.strip.bttnLength, 5);
    EXPECT_EQ(s.strip.distance.size(), 5u);
    EXPECT_EQ(s.strip.distReposition.size(), 5u);
    EXPECT_FLOAT_EQ(s.strip.distReposition[1], -299.7f);
}

// The first two buttons stand at -150 and 150, both 150 away from the marker, so the choice falls
// to the tie rule.
TEST(Carousel, EquallyNearButtonsSelectTheHigherIndex) {
    StripScene<ScrollRectSnap> s(evenlySpaced(5, 300, -150));
    s.engine.step(0);
    EXPECT_EQ(s.strip.minButtonNum, 1);
}

// A frame time and the strip x expected after one step of that length.
struct Glide {
    double frameTime;
    float stripX;
};

class CarouselGlide : public ::testing::TestWithParam<Glide> {};

TEST_P(CarouselGlide, ClosesFiveTimesTheFrameTimeOfTheGapAndLandsExactlyOnAWholeStep) {
    StripScene<ScrollRectSnap> s(evenlySpaced(5, 300, 100.3f));
    s.strip.panel->anchoredPosition.x = 37.1f;  // where x + (target - x) misses the target by a rounding
    s.engine.step(GetParam().frameTime);
    EXPECT_EQ(s.strip.minButtonNum, 0);
    EXPECT_NEAR(s.strip.panel->anchoredPosition.x, GetParam().stripX, 1e-3);
    if (GetParam().frameTime >= 0.2) {
        // Compared without tolerance: at a full step the strip must stand on the target itself,
        // not a rounding beside it.
        EXPECT_EQ(s.strip.panel->anchoredPosition.x, -100.3f);
    }
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, CarouselGlide,
                         ::testing::Values(Glide{0, 37.1f}, Glide{1.0 / 60, 37.1f - 137.4f / 12}, Glide{0.2, -100.3f},
                                           Glide{0.5, -100.3f}));

TEST(Carousel, TheStripGlidesOnlyWhenNotDragged) {
    StripScene<ScrollRectSnap> s(evenlySpaced(5, 300));
    // Puts the button at x 300 ten units from the marker, so it is the nearest one.
    s.strip.panel->anchoredPosition.x = -290;
    s.strip.StartDrag();
    s.engine.step(0.5);
    // The nearest button is still worked out during a drag; it is the movement that waits for the
    // release.
    EXPECT_EQ(s.strip.minButtonNum, 1);
    EXPECT_FLOAT_EQ(s.strip.panel->anchoredPosition.x, -290);
    s.strip.EndDrag();
    s.engine.step(0.5);
    EXPECT_FLOAT_EQ(s.strip.panel->anchoredPosition.x, -300);
}

TEST(Carousel, ThePlainStripLogsEndedAtEveryReleaseAndLeavesPicturesAlone) {
    StripScene<ScrollRectSnap> s(evenlySpaced(5, 300));
    s.engine.step(1.0 / 60);
    s.strip.StartDrag();
    s.strip.EndDrag();
    // A release without a drag before it logs as well, so two lines are expected.
    s.strip.EndDrag();
    s.engine.step(1.0 / 60);
    EXPECT_THAT(s.log, ElementsAre("ended", "ended"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.picture(i).texture, nullptr);
        EXPECT_EQ(s.picture(i).color, (Color{1, 1, 1, 1}));
    }
}

// The menu carousel's selection display.
struct MenuCarousel : ::testing::Test {
    // Gives each of the five categories two pictures, the normal one first and the selected one
    // second, in the order of the buttons. The names let a test see which picture a button shows.
    explicit MenuCarousel(int buttons = 5) : s(evenlySpaced(buttons, 300)) {
        const char* names[] = {"ar", "services", "about", "contact", "news"};
        std::vector<TexturePtr>* arrays[] = {&s.strip.imgAugmentedReality, &s.strip.imgServices, &s.strip.imgAboutUs,
                                             &s.strip.imgContactUs, &s.strip.imgLatestNews};
        for (int c = 0; c < 5; ++c) {
            for (const char* look : {"-normal", "-selected"}) {
                arrays[c]->push_back(std::make_shared<Texture>(std::string(names[c]) + look, Pixels{}));
            }
        }
        s.strip.blueTint = {51, 102, 204, 255};
    }
    // One word per button: its picture, then "white", "tint" or "other".
    std::vector<std::string> display() {
        // Converted in the same way as the strip's own colour type offers, so the comparison below
        // can be exact.
        const Color tint = s.strip.blueTint.toFloat();
        std::vector<std::string> out;
        for (int i = 0; i < 5; ++i) {
            const RawImage& p = s.picture(i);
            const Color c = p.color;
            out.push_back((p.texture ? p.texture->name() : "none") + " " +
                          (c == Color{1, 1, 1, 1} ? "white"
                           : c == tint            ? "tint"
                                                  : "other"));
        }
        return out;
    }
    StripScene<ScrollRectSnap1> s;
};

TEST_F(MenuCarousel, ShowsTheSelectedButtonAtFullColourAndTintsTheOthers) {
    s.engine.step(1.0 / 60);
    EXPECT_THAT(display(), ElementsAre("ar-selected white", "services-normal tint", "about-normal tint",
                                       "contact-normal tint", "news-normal tint"));
    // Every frame sets all five again, whatever they show.
    s.picture(2).texture = nullptr;
    s.picture(2).color = {1, 0, 0, 1};
    s.engine.step(1.0 / 60);
    EXPECT_THAT(display(), ElementsAre("ar-selected white", "services-normal tint", "about-normal tint",
                                       "contact-normal tint", "news-normal tint"));
}

TEST_F(MenuCarousel, KeepsTheSelectionDuringADragAndSwitchesAtRelease) {
    s.engine.step(1.0 / 60);
    s.strip.StartDrag();
    // The fourth button stands at 900, so it is 10 units from the marker, and index 3 becomes the
    // nearest.
    s.strip.panel->anchoredPosition.x = -890;  // Contact Us passes under the marker
    s.engine.step(1.0 / 60);
    EXPECT_EQ(s.strip.minButtonNum, 3);
    EXPECT_THAT(display(), ElementsAre("ar-selected white", "services-normal tint", "about-normal tint",
                                       "contact-normal tint", "news-normal tint"));
    // The display changes within this call: no step runs between it and the check.
    s.strip.EndDrag();
    EXPECT_THAT(display(), ElementsAre("ar-normal tint", "services-normal tint", "about-normal tint",
                                       "contact-selected white", "news-normal tint"));
    EXPECT_FLOAT_EQ(s.strip.panel->anchoredPosition.x, -890);  // the glide starts in the next frame
    // Unlike the plain strip, this one writes no "ended" at the release.
    EXPECT_THAT(s.log, IsEmpty());
}

// Adds a sixth button at x 1500, for which there are no pictures.
struct SixButtonCarousel : MenuCarousel {
    SixButtonCarousel() : MenuCarousel(6) {}
};

TEST_F(SixButtonCarousel, ASelectionBeyondTheFiveCategoriesLeavesThePicturesAsTheyWere) {
    // Brings the sixth button exactly under the marker.
    s.strip.panel->anchoredPosition.x = -1500;
    s.engine.step(1.0 / 60);
    EXPECT_EQ(s.strip.minButtonNum, 5);
    EXPECT_THAT(display(), ElementsAre("none white", "none white", "none white", "none white", "none white"));
    // The release goes through the same choice of pictures as a frame does, so it too must cope
    // with index 5.
    s.strip.EndDrag();
    EXPECT_THAT(display(), ElementsAre("none white", "none white", "none white", "none white", "none white"));
}

}  // namespace
