// The way back from the AR view, scenes by build index, the no-internet notice and the
// staff page reset, on the fixed clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"
#include "platform/net/Reachability.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "shell/ARSceneManager.h"
#include "shell/GoToSceneScript.h"
#include "shell/InternetAccess.h"
#include "shell/MeetTheTeam.h"
#include "shell/ShellComponents.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Sixty steps make one second, so frame numbers in these tests read directly as sixtieths of a
// second.
constexpr double kFrame = 1.0 / 60;

// Gives Menu the build index 0 and AR the index 1.
struct Scenes : ::testing::Test {
    Scenes() {
        engine.scenes().setBuildOrder({"Menu", "AR"});
        engine.scenes().setBuilder([this](Engine& e, const std::string& name) {
            // Notes the scene and the frame it was built on, as in Menu@60. Scenes that a test
            // installs itself do not pass through the builder, so the list holds only those that a
            // load asked for.
            built.push_back(name + "@" + std::to_string(e.frame()));
            return std::make_unique<Scene>(e, name);
        });
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
    }
    Engine engine;
    std::vector<std::string> built;
    std::vector<std::string> log;
};

TEST_F(Scenes, LoadMenuShowsTheLoadingPanelAtOnceAndLoadsTheMenuOneSecondLater) {
    Scene& ar = engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
    SceneObject& panel = ar.createRoot("LoadingPanel");
    // Hidden first, so that the check after Load_Menu can tell that the call showed it.
    panel.setActive(false);
    auto& manager = ar.createRoot("Return").addComponent<ARSceneManager>();
    manager.LoadingPanel = &panel;
    manager.Load_Menu();
    EXPECT_TRUE(panel.activeSelf());
    // Runs 59 steps, one short of a second; the next single step is the one that must bring the
    // menu.
    for (int frame = 1; frame < 60; ++frame) engine.step(kFrame);
    EXPECT_THAT(built, IsEmpty());
    engine.step(kFrame);
    EXPECT_THAT(built, ElementsAre("Menu@60"));
    EXPECT_EQ(engine.scenes().current().name(), "Menu");
}

TEST_F(Scenes, GoToSceneLoadsByIndexAndAnIndexWithoutASceneKeepsTheCurrentOne) {
    Scene& menu = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    auto& go = menu.createRoot("Go").addComponent<GoToSceneScript>();
    // With two scenes in the build order, 2 is the first index that has none.
    go.GoToScene(2);
    engine.step(kFrame);
    EXPECT_THAT(built, IsEmpty());
    EXPECT_THAT(log, ElementsAre("no scene has build index 2; the current scene stays"));
    go.GoToScene(1);
    // Carries out the pending load without advancing the clock. The frame count therefore still
    // stands at 1, from the single step above, and the entry reads AR@1.
    engine.settle();  // at the next safe point, with no wait
    EXPECT_THAT(built, ElementsAre("AR@1"));
    EXPECT_EQ(engine.scenes().current().name(), "AR");
}

// Reachability that counts how often it is asked.
struct Reach : Network {
    // Offline is the default, so a test that wants a network has to set it before the step that
    // starts the notice.
    Reachability value = Reachability::NotReachable;
    // Mutable because the question is a const method, yet each call has to be counted.
    mutable int asked = 0;
    Reachability reachability() const override {
        ++asked;
        return value;
    }
};

// Notes, when its object becomes active, what the popup shows at that moment.
struct Witness : Component {
    std::vector<std::string>* journal = nullptr;
    SceneObject* popup = nullptr;
    AnimationController* animation = nullptr;
    std::string label;
    // Reads the state at the very moment of activation, so the journal shows the order of the
    // steps and not just their result.
    void onEnable() override {
        journal->push_back(label + " on: popup " + (popup->activeSelf() ? "up" : "down") + ", Show " +
                           (animation->getBool("Show") ? "true" : "false"));
    }
};

// The scene and its objects are made by the member initialisers in the order written, each needing
// the ones above it. The constructor body then connects them, and nothing starts until a test
// steps the engine.
struct Notice : Scenes {
    Notice() {
        engine.services().provide<Network>(network);
        engine.services().provide<OfflineChoice>(choice);
        // Both objects are switched off before they get a witness, so the journal stays empty
        // until the notice itself activates them.
        popup.setActive(false);
        fade.setActive(false);
        animation.bools = {"Show"};
        for (auto [object, label] : {std::pair{&popup, "popup"}, std::pair{&fade, "fade"}}) {
            auto& w = object->addComponent<Witness>();
            w.journal = &journal;
            w.popup = &popup;
            w.animation = &animation;
            w.label = label;
        }
        notice.NoInternetPopup = &popup;
        notice.PopupFade = &fade;
    }
    // Reads the field through the registry, which prints the path of the object whose controller
    // was found, or none if no search was made.
    [[nodiscard]] std::string lookedUp() {
        ComponentRegistry registry;
        registerShellComponents(registry);
        return registry.find("InternetAccess")->field("canvasAnimation")->print(notice);
    }
    Reach network;
    OfflineChoice choice;
    std::vector<std::string> journal;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    SceneObject& popup = scene.createRoot("NoInternetPopup");
    // Sits on a child of the popup, so the notice has to search below the popup and not only on
    // it.
    AnimationController& animation = popup.createChild("Window").addComponent<AnimationController>();
    SceneObject& fade = scene.createRoot("PopupFade");
    InternetAccess& notice = scene.createRoot("Internet").addComponent<InternetAccess>();
};

TEST_F(Notice, WithoutNetworkOpensThePopupThenShowsItThenTheFade) {
    engine.step(kFrame);
    // The popup is already up while Show is still false, and the fade comes only after Show is
    // true. Swapping any two of these steps changes one of the lines.
    EXPECT_THAT(journal, ElementsAre("popup on: popup up, Show false", "fade on: popup up, Show true"));
    EXPECT_TRUE(animation.getBool("Show"));
    EXPECT_EQ(lookedUp(), "NoInternetPopup/Window");
    // It asks once per start and never again, whatever the network does later.
    network.value = Reachability::LocalNetwork;
    // Ten more steps with a network present, so a check made every frame would raise the count
    // above 1 or close the popup.
    for (int frame = 0; frame < 10; ++frame) engine.step(kFrame);
    EXPECT_EQ(network.asked, 1);
    EXPECT_TRUE(popup.activeSelf());
}

TEST_F(Notice, WithEitherKindOfNetworkDoesNothingAndLooksNothingUp) {
    for (Reachability reachable : {Reachability::CarrierData, Reachability::LocalNetwork}) {
        network.value = reachable;
        // Takes the place of the scene before it, including the fixture's own, whose notice has
        // not been stepped and so never asks.
        Scene& fresh = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
        SceneObject& freshPopup = fresh.createRoot("NoInternetPopup");
        freshPopup.setActive(false);
        // The controller is there to be found, so none in the field below proves that no search
        // took place.
        freshPopup.addComponent<AnimationController>().bools = {"Show"};
        auto& freshNotice = fresh.createRoot("Internet").addComponent<InternetAccess>();
        freshNotice.NoInternetPopup = &freshPopup;
        engine.step(kFrame);
        EXPECT_FALSE(freshPopup.activeSelf());
        EXPECT_FALSE(freshPopup.get<AnimationController>()->getBool("Show"));
        ComponentRegistry registry;
        registerShellComponents(registry);
        EXPECT_EQ(registry.find("InternetAccess")->field("canvasAnimation")->print(freshNotice), "none");
    }
    // One question for each of the two rounds.
    EXPECT_EQ(network.asked, 2);
}

// "Not now" holds for the visit: a later start without network leaves the popup down.
TEST_F(Notice, OnceTheVisitorBrowsesOfflineLaterStartsShowNoPopup) {
    engine.step(kFrame);
    // The answer has to outlive the scene, because the check below is made by a new notice in a
    // new scene.
    notice.Browse_Offline();
    popup.setActive(false);
    fade.setActive(false);
    Scene& again = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    SceneObject& againPopup = again.createRoot("NoInternetPopup");
    againPopup.setActive(false);
    auto& againNotice = again.createRoot("Internet").addComponent<InternetAccess>();
    againNotice.NoInternetPopup = &againPopup;
    // The network is still out of reach, so only the remembered answer can keep this popup down.
    engine.step(kFrame);
    EXPECT_FALSE(againPopup.activeSelf());
}

TEST_F(Scenes, MeetTheTeamScrollsToTheLeftEdgeOnItsFirstRunOnly) {
    Scene& menu = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    SceneObject& page = menu.createRoot("MeetTheTeam");
    auto& viewport = page.addComponent<RectTransform>();
    // The view is 1000 wide and the strip 3000, which leaves 2000 to scroll. Position 0 is the
    // left edge and 0.5 is 1000 along, so the reset has something to change.
    viewport.sizeDelta = {1000, 500};
    SceneObject& staff = page.createChild("Staff");
    auto& strip = staff.addComponent<RectTransform>();
    strip.sizeDelta = {3000, 500};
    auto& scroll = page.addComponent<ScrollRect>();
    scroll.content = &strip;
    scroll.setHorizontalNormalizedPosition(0.5f);
    auto& team = page.addComponent<MeetTheTeam>();
    team.myScrollRect = &scroll;
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 0.0f);
    scroll.setHorizontalNormalizedPosition(0.7f);
    // Switches the page off for a frame and on again, as leaving and reopening it would. The
    // position stays at 0.7, so becoming active again does not repeat the reset.
    page.setActive(false);
    engine.step(kFrame);
    page.setActive(true);
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 0.7f);
    team.ScrollToLeftEdge();  // the same step, from a button
    EXPECT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 0.0f);
}

}  // namespace
