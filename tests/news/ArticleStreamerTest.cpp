// The picture carousel against the scripted web backend, which answers each request in the
// frame it was sent, so every step of the two download sequences lands on a known frame.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "news/ArticleStreamer.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"
#include "platform/net/ScriptedWeb.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Notes each request with its frame, then hands it to the scripted backend, which answers
// it in the same frame's asynchronous phase.
class JournalledWeb : public Web {
public:
    JournalledWeb(Engine& engine, std::vector<std::string>& journal) : engine_(engine), journal_(journal) {
        engine.addFrameService(Engine::Phase::Async, [this] { scripted.poll(); });
    }
    WebRequestHandle getText(const std::string& url) override {
        note("text " + url);
        return scripted.getText(url);
    }
    WebRequestHandle getPicture(const std::string& url, PictureSize drawn) override {
        note("picture " + url);
        return scripted.getPicture(url, drawn);
    }
    ScriptedWeb scripted;

private:
    void note(const std::string& what) { journal_.push_back(std::to_string(engine_.frame()) + " get " + what); }
    Engine& engine_;
    std::vector<std::string>& journal_;
};

// The shipped sample pictures, as a server would send them.
std::string samplePicture(int n) {
    std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/content/gallery/" + std::to_string(n) + ".jpg",
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class Carousel : public ::testing::Test {
protected:
    Carousel() {
        engine.services().provide<Web>(web);
        engine.log().addSink([this](std::string_view line) {
            journal.push_back(std::to_string(engine.frame()) + " log " + std::string(line));
        });
        for (int n : {0, 1, 2}) web.scripted.serve("gallery/" + std::to_string(n) + ".jpg", samplePicture(n));
        web.scripted.serve("gallery/captions.txt", "first\nsecond\nthird\nspare");
        holder.addComponent<RawImage>().texture = std::make_shared<Texture>("earlier", Pixels{});
        holder.createChild("Caption").addComponent<Text>().text = "earlier caption";
        holder.setActive(false);
        streamerObject.setActive(false);
        streamer.ImageHolder = &holder;
        streamer.CarouselCap = 2;
        streamer.CarouselUrl = "gallery/";
        streamer.TextUrl = "gallery/captions.txt";
    }
    // Enables the carousel and runs until its first display is done.
    void enableAndWait() {
        streamerObject.setActive(true);
        for (int frame = 0; frame < 2 * (streamer.CarouselCap + 1) + 1; ++frame) engine.step(1.0 / 60);
        journal.clear();
    }
    [[nodiscard]] std::string shown() const {
        const TexturePtr& picture = holder.get<RawImage>()->texture;
        return (picture ? picture->name() : "none") + " / " + caption().text;
    }
    [[nodiscard]] Text& caption() const { return *holder.findInTree<Text>(); }

    Engine engine;
    std::vector<std::string> journal;
    JournalledWeb web{engine, journal};
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    SceneObject& holder = scene.createRoot("ImageHolder");
    SceneObject& streamerObject = scene.createRoot("Gallery");
    ArticleStreamer& streamer = streamerObject.addComponent<ArticleStreamer>();
};

TEST_F(Carousel, FetchesEachPictureAfterLoggingItAndTheCaptionsOncePerPictureThenShowsTheFirst) {
    streamerObject.setActive(true);
    // Enabling clears the picture at once; the caption and the holder wait for the display.
    EXPECT_EQ(shown(), "none / earlier caption");
    EXPECT_FALSE(holder.activeSelf());
    // Each request finishes in the frame it is sent; the next goes out one frame later.
    for (int frame = 0; frame < 2; ++frame) engine.step(1.0 / 60);
    EXPECT_FALSE(holder.activeSelf());
    engine.step(1.0 / 60);
    EXPECT_THAT(journal,
                ElementsAre("1 log gallery/0.jpg", "1 get picture gallery/0.jpg", "1 get text gallery/captions.txt",
                            "2 log gallery/1.jpg", "2 get picture gallery/1.jpg", "2 get text gallery/captions.txt",
                            "3 log gallery/2.jpg", "3 get picture gallery/2.jpg", "3 get text gallery/captions.txt"));
    EXPECT_TRUE(holder.activeSelf());
    EXPECT_EQ(shown(), "0.jpg / first");
    EXPECT_THAT(streamer.CarouselText, ElementsAre("first", "second", "third", "spare"));
    EXPECT_EQ(streamer.Pictures.size(), 3u);
}

struct Steps {
    const char* presses;  // N next, P previous
    std::vector<int> shown;
};

class CarouselSteps : public Carousel, public ::testing::WithParamInterface<Steps> {};

TEST_P(CarouselSteps, WrapAtBothEndsWithTheCaptionOfThePictureShown) {
    enableAndWait();
    const char* captions[] = {"first", "second", "third"};
    std::vector<std::string> seen;
    std::vector<std::string> expected;
    for (const char* p = GetParam().presses; *p; ++p) {
        *p == 'N' ? streamer.NextImage() : streamer.PreviousImage();
        seen.push_back(shown());
    }
    for (int n : GetParam().shown) expected.push_back(std::to_string(n) + ".jpg / " + captions[n]);
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(CapTwo, CarouselSteps,
                         ::testing::Values(Steps{"NNN", {1, 2, 0}}, Steps{"P", {2}}, Steps{"NNNP", {1, 2, 0, 2}},
                                           Steps{"PPPN", {2, 1, 0, 1}}));

TEST_F(Carousel, WithOnePictureNextAndPreviousKeepShowingIt) {
    streamer.CarouselCap = 0;
    enableAndWait();
    streamer.NextImage();
    EXPECT_EQ(shown(), "0.jpg / first");
    streamer.PreviousImage();
    EXPECT_EQ(shown(), "0.jpg / first");
}

TEST_F(Carousel, ClearContentEmptiesEverythingAndLeavesTheHolderUp) {
    enableAndWait();
    streamer.NextImage();
    streamer.ClearContent();
    EXPECT_EQ(shown(), "none / ");
    EXPECT_THAT(streamer.Pictures, IsEmpty());
    EXPECT_THAT(streamer.CarouselText, IsEmpty());
    EXPECT_EQ(streamer.CarouselCap, 0);
    EXPECT_EQ(streamer.CarouselUrl, "");
    EXPECT_EQ(streamer.TextUrl, "");
    EXPECT_TRUE(holder.activeSelf());
    // A later press finds no picture: one error line, the empty display stays.
    engine.guard("NextImage", [&] { streamer.NextImage(); });
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(shown(), "none / ");
}

TEST_F(Carousel, AFailedPictureKeepsItsPlaceAndAMissingCaptionKeepsTheLastOne) {
    web.scripted.serve("gallery/1.jpg", "no picture");
    web.scripted.serve("gallery/captions.txt", "first\nsecond");
    enableAndWait();
    streamer.NextImage();
    EXPECT_EQ(shown(), "failed-load / second");
    engine.guard("NextImage", [&] { streamer.NextImage(); });
    EXPECT_EQ(shown(), "2.jpg / second");
    EXPECT_EQ(journal.size(), 1u);  // the missing caption line
}

// The first display needs picture 0 by the time the last caption has come.
TEST_F(Carousel, WithoutPictureZeroAtTheLastCaptionTheHolderStaysDownAfterOneError) {
    web.scripted.hold("gallery/0.jpg");
    streamerObject.setActive(true);
    for (int frame = 0; frame < 6; ++frame) engine.step(1.0 / 60);
    EXPECT_THAT(journal,
                ElementsAre("1 log gallery/0.jpg", "1 get picture gallery/0.jpg", "1 get text gallery/captions.txt",
                            "2 get text gallery/captions.txt", "3 get text gallery/captions.txt",
                            ::testing::StartsWith("3 log ArticleStreamer.DownloadingText failed: ")));
    EXPECT_FALSE(holder.activeSelf());
    EXPECT_EQ(shown(), "none / earlier caption");

    // When it does come, it is shown with its caption, and the series goes on.
    web.scripted.release("gallery/0.jpg");
    for (int frame = 0; frame < 6; ++frame) engine.step(1.0 / 60);
    EXPECT_TRUE(holder.activeSelf());
    EXPECT_EQ(shown(), "0.jpg / first");
    EXPECT_EQ(streamer.Pictures.size(), 3u);
}

// Cleared, the carousel fills again from the scene's addresses when it is next enabled.
TEST_F(Carousel, AfterClearingTheNextEnablingFillsItAgain) {
    enableAndWait();
    streamer.ClearContent();
    streamerObject.setActive(false);
    enableAndWait();
    EXPECT_EQ(streamer.CarouselCap, 2);
    EXPECT_EQ(streamer.CarouselUrl, "gallery/");
    EXPECT_EQ(streamer.Pictures.size(), 3u);
    EXPECT_EQ(shown(), "0.jpg / first");
    streamer.NextImage();
    EXPECT_EQ(shown(), "1.jpg / second");
}

// A press onto a picture still on its way moves the index all the same.
TEST_F(Carousel, StepsOntoAPictureNotYetThereMoveTheIndexAndKeepTheDisplay) {
    web.scripted.hold("gallery/1.jpg");
    enableAndWait();
    ASSERT_EQ(shown(), "0.jpg / first");
    engine.guard("NextImage", [&] { streamer.NextImage(); });
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_EQ(shown(), "0.jpg / first");
    streamer.PreviousImage();  // from 1, not from 0
    EXPECT_EQ(shown(), "0.jpg / first");
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(Carousel, EachEnablingAppendsAnotherSeriesAndKeepsShowingTheFirst) {
    enableAndWait();
    streamerObject.setActive(false);
    enableAndWait();
    EXPECT_EQ(streamer.Pictures.size(), 6u);
    EXPECT_EQ(shown(), "0.jpg / first");
}

}  // namespace
