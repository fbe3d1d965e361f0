#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "fixtures/GfxFixture.h"
#include "platform/core/SceneManager.h"
#include "platform/core/WorkQueue.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/render/Render.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

struct Golden : ::testing::Test {
    static inline std::unique_ptr<GlContext> context;
    static inline std::unique_ptr<SceneRenderer> renderer;
    static void SetUpTestSuite() {
        context = GlContext::headless();
        RendererOptions options;
        options.dataDir = kGfxDir;
        renderer = std::make_unique<SceneRenderer>(options);
    }
    static void TearDownTestSuite() {
        renderer.reset();
        context.reset();
    }
    Engine engine;
    SceneFiles files;
};

}  // namespace

TEST_F(Golden, DemoMenu) {
    Scene& scene = files.load(engine, "Demo");
    engine.step(1.0 / 60);
    renderer->draw(scene);
    EXPECT_TRUE(matchesGolden(renderer->readPixels(), "demo-menu"));
}

namespace {

// A camera picture with a known pattern: a diagonal blue-to-yellow ramp with a grid.
Pixels knownBackground() {
    Pixels p{640, 480, std::vector<std::uint8_t>(640 * 480 * 4)};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            const bool line = x % 80 < 3 || y % 80 < 3;
            const int t = (x + y) * 255 / (p.width + p.height);
            px[0] = line ? 255 : static_cast<std::uint8_t>(40 + t * 3 / 4);
            px[1] = line ? 255 : static_cast<std::uint8_t>(60 + t * 2 / 3);
            px[2] = line ? 255 : static_cast<std::uint8_t>(200 - t * 2 / 3);
            px[3] = 255;
        }
    }
    return p;
}

// A green-screen video frame: a pink disc with a soft rim on studio green.
Pixels greenScreenFrame() {
    Pixels p{320, 200, std::vector<std::uint8_t>(320 * 200 * 4)};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            const double d = std::hypot(x - 160.0, y - 100.0);
            const double inside = std::clamp((70.0 - d) / 4.0, 0.0, 1.0);
            px[0] = static_cast<std::uint8_t>(std::lround(inside * 230 + (1 - inside) * 20));
            px[1] = static_cast<std::uint8_t>(std::lround(inside * 60 + (1 - inside) * 180));
            px[2] = static_cast<std::uint8_t>(std::lround(inside * 150 + (1 - inside) * 60));
            px[3] = 255;
        }
    }
    return p;
}

}  // namespace

TEST_F(Golden, ArTargetWithGreenScreenVideoKeyedOverAKnownBackground) {
    Scene& scene = files.load(engine, "ArDemo");
    auto& video = *scene.find("Target/Video")->get<MeshRenderer>();
    Material& m = video.material();
    m.setTexture("_MainTex", std::make_shared<Texture>("frame", greenScreenFrame()));
    m.setColor("_MaskCol", Color32{20, 180, 60, 255}.toFloat());
    m.setFloat("_Sensitivity", 0.12f);
    m.setFloat("_Smooth", 0.08f);
    TargetPose pose;
    pose.position = {0.01f, 0.0f, -0.2f};
    pose.rotation = Quat::euler({-25, 15, 5});
    scene.find("Target")->get<ImageTarget>()->report(TrackingStatus::Tracked, pose);
    renderer->setCameraImage(std::make_shared<Texture>("camera", knownBackground()));
    renderer->draw(scene);
    renderer->setCameraImage(nullptr);
    EXPECT_TRUE(matchesGolden(renderer->readPixels(), "ar-chroma"));
}

// With a camera and nothing found, the view says what to do; once a target is found the
// hint goes.
TEST_F(Golden, ATextureShowsItsNewPixelsInTheNextFrame) {
    Scene& scene = files.load(engine, "Demo");
    SceneObject& plain = *scene.find("Canvas/Strip/Content/Btn Plain");
    const Rect r = plain.get<RectTransform>()->worldRect();
    auto pixelAtCentre = [&] {
        renderer->draw(scene);
        const Pixels frame = renderer->readPixels();
        const int x = static_cast<int>(r.x + r.width / 2), y = 1920 - static_cast<int>(r.y + r.height / 2);
        const std::uint8_t* p = &frame.rgba[(static_cast<std::size_t>(y) * frame.width + x) * 4];
        return Color32{p[0], p[1], p[2], p[3]};
    };
    auto video = std::make_shared<Texture>("frame", solid(8, 8, {200, 0, 0, 255}));
    plain.get<RawImage>()->texture = video;
    plain.get<RawImage>()->color = {1, 1, 1, 1};
    plain.findInTree<Text>()->text.clear();
    EXPECT_EQ(pixelAtCentre(), (Color32{100, 0, 0, 255}));
    video->update(solid(8, 8, {0, 0, 200, 255}));
    EXPECT_EQ(pixelAtCentre(), (Color32{0, 0, 100, 255}));
    video->update(solid(16, 16, {0, 200, 0, 255}));  // a new size
    EXPECT_EQ(pixelAtCentre(), (Color32{0, 100, 0, 255}));
}

// A picture still awaiting its pixels draws nothing; with an upload limit, new pictures
// past the frame's share wait for a later frame, and the renderer says pictures wait.
TEST_F(Golden, NewPicturesShowOnceDecodedAndUploadedWithinTheFramesLimit) {
    Scene& scene = files.load(engine, "Demo");
    RawImage& plain = *scene.find("Canvas/Strip/Content/Btn Plain")->get<RawImage>();
    RawImage& framed = *scene.find("Canvas/Strip/Content/Btn Pictures")->get<RawImage>();
    scene.find("Canvas/Strip/Content/Btn Plain")->findInTree<Text>()->text.clear();
    plain.color = {1, 1, 1, 1};
    const auto centres = [&](SceneRenderer& r) {
        r.draw(scene);
        const Pixels frame = r.readPixels();
        std::vector<Color32> out;
        for (const RawImage* image : {&plain, &framed}) {
            const Rect rect = image->object().get<RectTransform>()->worldRect();
            const int x = static_cast<int>(rect.x + rect.width / 2),
                      y = 1920 - static_cast<int>(rect.y + rect.height / 2);
            const std::uint8_t* p = &frame.rgba[(static_cast<std::size_t>(y) * frame.width + x) * 4];
            out.push_back({p[0], p[1], p[2], p[3]});
        }
        return out;
    };
    const auto picture = [](Color32 c) { return std::make_shared<Texture>("picture.jpg", solid(8, 8, c)); };
    const Color32 red{200, 0, 0, 255}, blue{0, 0, 200, 255}, green{0, 200, 0, 255};
    // What the unlimited renderer shows: nothing on the plain button, then each picture.
    plain.color.a = 0;
    const Color32 nothing = centres(*renderer)[0];
    plain.color.a = 1;
    plain.texture = picture(red);
    framed.texture = picture(blue);
    const Color32 shownRed = centres(*renderer)[0], shownBlue = centres(*renderer)[1];
    framed.texture = picture(green);
    const Color32 shownGreen = centres(*renderer)[1];

    RendererOptions options;
    options.dataDir = kGfxDir;
    options.uploadBytesPerFrame = 1;  // one new picture a frame
    SceneRenderer limited(options);
    auto awaited = Texture::awaitingPixels("red.jpg");
    plain.texture = awaited;
    framed.texture = picture(blue);
    EXPECT_EQ(centres(limited), (std::vector{nothing, shownBlue}));
    EXPECT_TRUE(limited.picturesWaiting());

    awaited->deliver(solid(8, 8, red), {});
    framed.texture = picture(green);
    EXPECT_EQ(centres(limited), (std::vector{nothing, shownGreen}));  // drawn first: the frame's one upload
    EXPECT_TRUE(limited.picturesWaiting());
    EXPECT_EQ(centres(limited), (std::vector{shownRed, shownGreen}));
    EXPECT_FALSE(limited.picturesWaiting());
}

// A target's content lands where the camera saw the target: a quad over the target, posed
// as the tracker reports it (pinhole camera of 60 degrees vertical field of view on a
// 640x480 picture), covers the same screen pixels as the target's corners in the camera
// picture, cover-fitted to the screen.
TEST_F(Golden, ContentOverATargetLinesUpWithTheCameraPicture) {
    Scene& scene = files.load(engine, "ArDemo");
    scene.find("Target/Cube")->setActive(false);
    scene.find("Target/Canvas")->setActive(false);
    auto& surface = *scene.find("Target/Video")->get<MeshRenderer>();
    surface.shader = "Unlit/Texture";
    surface.color = {1, 0, 0, 1};
    scene.find("Target/Video")->transform.localScale = {0.1f, 0.0625f, 1};
    TargetPose pose;
    pose.position = {0.02f, -0.01f, -0.3f};
    pose.rotation = Quat::euler({-30, 20, 10});
    scene.find("Target")->get<ImageTarget>()->report(TrackingStatus::Tracked, pose);
    renderer->setCameraImage(std::make_shared<Texture>("camera", solid(640, 480, {0, 0, 0, 255})));
    renderer->draw(scene);
    renderer->setCameraImage(nullptr);
    const Pixels frame = renderer->readPixels();

    // Where the camera picture has the corners, then the cover fit (x4, 740 px cut left).
    const double f = 240.0 / std::tan(30 * 3.14159265358979323846 / 180);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vec3 corner : {Vec3{-0.05f, -0.03125f, 0.001f}, Vec3{0.05f, -0.03125f, 0.001f},
                              Vec3{0.05f, 0.03125f, 0.001f}, Vec3{-0.05f, 0.03125f, 0.001f}}) {
        const Vec3 c = pose.rotation.rotate(corner) + pose.position;
        const double u = f * c.x / -c.z + 320, v = 240 - f * c.y / -c.z;
        const auto x = static_cast<float>(u * 4 - 740), y = static_cast<float>(v * 4);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    float seenMinX = 1e9f, seenMaxX = -1e9f, seenMinY = 1e9f, seenMaxY = -1e9f;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = &frame.rgba[(static_cast<std::size_t>(y) * frame.width + x) * 4];
            if (p[0] > 200 && p[1] < 50) {
                seenMinX = std::min(seenMinX, x + 0.0f), seenMaxX = std::max(seenMaxX, x + 1.0f);
                seenMinY = std::min(seenMinY, y + 0.0f), seenMaxY = std::max(seenMaxY, y + 1.0f);
            }
        }
    }
    EXPECT_NEAR(seenMinX, minX, 2);
    EXPECT_NEAR(seenMaxX, maxX, 2);
    EXPECT_NEAR(seenMinY, minY, 2);
    EXPECT_NEAR(seenMaxY, maxY, 2);
}

// With the work in the background a draw never waits for a long text being laid out or a
// picture still decoding: it leaves them out (a widget keeps the picture it had), says it
// is waiting, and, once they are ready and in the GL band by band, draws exactly what a
// draw that made them at once draws.
TEST_F(Golden, BackgroundWorkNeverHoldsUpADrawAndEndsInTheSameFrame) {
    Scene& scene = files.load(engine, "Demo");
    engine.step(1.0 / 60);
    RendererOptions options;
    options.dataDir = kGfxDir;
    options.backgroundWork = true;
    options.pictureWaitSeconds = 0;
    options.uploadBytesPerFrame = 1 << 20;  // a long text goes in as many bands
    SceneRenderer background(options);
    auto settled = [&] {
        for (int i = 0; i < 2000 && background.picturesWaiting(); ++i) background.draw(scene);
        EXPECT_FALSE(background.picturesWaiting());
        return background.readPixels();
    };
    auto drawnAtOnce = [&] {
        renderer->draw(scene);
        return renderer->readPixels();
    };
    std::string words;
    while (words.size() < 200'000) words += "ordinary words of a long article, ";
    Text& label = *scene.find("Canvas/Strip/Content/Btn Plain/Label")->get<Text>();
    label.text = words;

    // A picture whose decoding waits for the test.
    WorkQueue decoding(WorkQueue::Mode::Thread);
    std::promise<void> release;
    auto slow = std::make_shared<Texture>("slow", [go = release.get_future().share()] {
        go.wait();
        return solid(64, 64, {200, 40, 40, 255});
    });
    slow->decodeAhead(decoding);
    scene.find("Canvas/Strip/Content/Btn Pictures")->get<RawImage>()->texture = slow;

    background.draw(scene);  // returns: it would hang here otherwise
    EXPECT_TRUE(background.picturesWaiting());
    release.set_value();
    const Pixels first = settled();
    EXPECT_EQ(first.rgba, drawnAtOnce().rgba);

    // A new text: the label's last picture stands in until the new one is ready.
    label.text = "Fresh " + words;
    background.draw(scene);
    EXPECT_TRUE(background.picturesWaiting());
    EXPECT_EQ(background.readPixels().rgba, first.rgba);
    EXPECT_EQ(settled().rgba, drawnAtOnce().rgba);
}
