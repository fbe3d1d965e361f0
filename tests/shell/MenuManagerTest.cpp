// The menu controller in the miniature menu scene on the fixed clock: categories from the
// pressed button's name, sub-menu numbers, the panel fade and its timed sequence, Latest
// News with and without content and network, Back, Close, the change to the AR scene, and
// the failure cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/MenuWorld.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// The position in this list is the category number that menuID holds: 0 for AR, 1 for Services, 2
// for About, 3 for Contact and 4 for News. The expected numbers in the tests below are these
// positions.
const char* const kSubMenus[] = {"Canvas/SubMenus/AR", "Canvas/SubMenus/Services", "Canvas/SubMenus/About",
                                 "Canvas/SubMenus/Contact", "Canvas/SubMenus/News"};

}  // namespace

// Puts replies for all six articles in place before any scene loads. A test that wants other
// content serves it again before its own load.
class MenuManagerTest : public MenuWorld {
protected:
    MenuManagerTest() { serveAll({"2\na\n", "2\nb\n", "2\nc\n", "2\nd\n", "2\ne\n", "2\nf\n"}); }
    // Indexes of the active sub-menus.
    std::vector<int> openSubMenus() const {
        // Lists every open sub-menu in rising order, so a check for one number also proves the
        // other four closed, and an empty result means none is open.
        std::vector<int> out;
        for (int i = 0; i < 5; ++i) {
            if (active(kSubMenus[i])) out.push_back(i);
        }
        return out;
    }
    // The handler is told nothing about the category except through the name of the pressed
    // button. An error it throws ends in the log through the guard, so the test can read the line
    // with takeLog and carry on.
    void category(const std::string& name) {
        pressNamed(name, [this] { engine.guard("press", [this] { menu().Define_ButtonPress_Menu(); }); });
    }
    void subMenu(const std::string& name) {
        pressNamed(name, [this] { engine.guard("press", [this] { menu().Define_ButtonPress_SubMenu(); }); });
    }
    // Turns seconds into whole frames at 60 a second. Adding 0.5 rounds to the nearest frame, so a
    // product that falls just under a whole number does not lose one: 0.2 gives 12 and 0.4 gives
    // 24.
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
};

TEST_F(MenuManagerTest, StartUpShowsTheMainMenuEvenWhenTheSceneSavedItHidden) {
    load();
    // Loading alone leaves the saved state as it was; the menu is shown by the first step.
    EXPECT_FALSE(active("Canvas/Menu_Holder"));
    engine.step(kFrame);
    EXPECT_TRUE(active("Canvas/Menu_Holder"));
    EXPECT_EQ(menu().downloadArticles, &news());
    EXPECT_EQ(menu().canvasAnimation, at("Canvas").get<AnimationController>());
}

struct CategoryCase {
    const char* name;
    int opened;
};

// MenuManagerTest is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class CategoryNames : public MenuManagerTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryNames, PickTheFirstPhraseTheNameContains) {
    // Starts at 2, so a name without a known phrase is expected to stay at 2 and not fall back to
    // 0.
    loadAndDownload(MenuSceneOptions{.menuID = 2});
    category(GetParam().name);
    EXPECT_EQ(menu().menuID, GetParam().opened);
    EXPECT_THAT(openSubMenus(), ElementsAre(GetParam().opened));
    EXPECT_TRUE(show());
    EXPECT_TRUE(active("Canvas/BackgroundFade"));
}

// The phrase may stand anywhere in the name but its case must match, so xContact Usx gives 3 while
// latest news matches nothing. When two phrases occur, the order of the checks decides and not the
// order in the name: Latest News or Augmented Reality gives 0.
INSTANTIATE_TEST_SUITE_P(Names, CategoryNames,
                         ::testing::Values(CategoryCase{"Btn Our Services", 1}, CategoryCase{"Augmented Reality", 0},
                                           CategoryCase{"Latest News or Augmented Reality", 0},
                                           CategoryCase{"About Us", 2}, CategoryCase{"xContact Usx", 3},
                                           CategoryCase{"latest news", 2}, CategoryCase{"", 2}));

TEST_F(MenuManagerTest, AnUnknownCategoryKeepsThePreviousOne) {
    loadAndDownload();
    category("Btn Contact Us");
    // Differs from the press before only in case, so it matches no phrase and category 3 stays
    // open.
    category("Btn contact us");
    EXPECT_EQ(menu().menuID, 3);
    EXPECT_THAT(openSubMenus(), ElementsAre(3));
}

struct SubMenuCase {
    const char* name;
    int panel;  // -1: none
};

class SubMenuNames : public MenuManagerTest, public ::testing::WithParamInterface<SubMenuCase> {};

// Follows one press through its sequence at 60 frames a second. Frame 24 shows the Back button and
// hides the sub-menus, and frame 60 hides the panel fade. The checks at frames 23 and 59 make sure
// neither happens early.
TEST_P(SubMenuNames, OpenThatPanelOfTheCategoryBehindTheFade) {
    loadAndDownload();
    category("Our Services");
    subMenu(GetParam().name);
    const std::vector<std::string> panels = {"Canvas/Panels/S0", "Canvas/Panels/S1", "Canvas/Panels/S2"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(active(panels[i]), i == GetParam().panel) << i;
    // Only a number outside the three panels logs a line. Text that cannot be read as a number
    // counts as 0 in silence.
    EXPECT_THAT(takeLog(), SizeIs(GetParam().panel < 0 ? 1 : 0));
    // The fade and the sequence run whatever the number was.
    EXPECT_TRUE(active("Canvas/PanelFade"));
    EXPECT_THAT(openSubMenus(), ElementsAre(1));
    frames(23);
    EXPECT_FALSE(active("Canvas/ButtonBack"));
    EXPECT_THAT(openSubMenus(), ElementsAre(1));
    frames(1);  // 0.4 s
    EXPECT_TRUE(active("Canvas/ButtonBack"));
    EXPECT_THAT(openSubMenus(), IsEmpty());
    frames(35);
    EXPECT_TRUE(active("Canvas/PanelFade"));
    frames(1);  // 1.0 s
    EXPECT_FALSE(active("Canvas/PanelFade"));
    // Only the panel fade ends with the sequence; the background and Show stay on for as long as
    // the menu is open.
    EXPECT_TRUE(active("Canvas/BackgroundFade"));
    EXPECT_TRUE(show());
}

// Spaces around the number and a leading plus are accepted. Panel2, the empty name and 2147483648,
// one more than a 32-bit int can hold, all become 0 and open the first panel. The values -1 and 3
// are read correctly but lie outside 0 to 2, so no panel opens.
INSTANTIATE_TEST_SUITE_P(Names, SubMenuNames,
                         ::testing::Values(SubMenuCase{"2", 2}, SubMenuCase{"+2", 2}, SubMenuCase{"  2\t", 2},
                                           SubMenuCase{"Panel2", 0}, SubMenuCase{"", 0}, SubMenuCase{"-1", -1},
                                           SubMenuCase{"3", -1}, SubMenuCase{"2147483648", 0}));

TEST_F(MenuManagerTest, ALatestNewsArticlePressOpensTheNewsPanelWhateverTheNumber) {
    // Article 4 is the one behind button 3, since the buttons count from 0.
    serveArticle(4, "3\nThree\ns\nb\n");
    loadAndDownload();
    category("Latest News");
    EXPECT_THAT(takeLog(), ElementsAre("Content has already been retrieved"));
    press("Canvas/SubMenus/News/3");
    EXPECT_EQ(menu().submenuID, 3);
    EXPECT_TRUE(active("Canvas/Panels/NewsPanel"));
    EXPECT_EQ(text("Canvas/Panels/NewsPanel/Title"), "Three");  // the second binding filled it
}

TEST_F(MenuManagerTest, LatestNewsWithoutContentOrNetworkShowsTheNoticeAndFetchesNothing) {
    // With the downloader off, nothing is fetched during the load, so the press finds no content.
    loadAndDownload(MenuSceneOptions{.downloaderEnabled = false});
    network.value = Reachability::NotReachable;
    category("Latest News");
    EXPECT_THAT(takeLog(), ElementsAre("Content has not been retrieved", "Network not Available"));
    EXPECT_TRUE(active("Canvas/ErrorPanel"));
    EXPECT_THAT(openSubMenus(), IsEmpty());
    EXPECT_TRUE(show());
    EXPECT_TRUE(active("Canvas/BackgroundFade"));
    // Gives a request that had been queued by the press time to go out before the list is checked.
    frames(5);
    EXPECT_THAT(sent, IsEmpty());

    // Close from the notice.
    menu().ButtonPress_Close();
    EXPECT_FALSE(active("Canvas/ErrorPanel"));
    EXPECT_FALSE(active("Canvas/BackgroundFade"));
    EXPECT_FALSE(show());
}

TEST_F(MenuManagerTest, LatestNewsWithoutContentButWithNetworkStartsTheDownloadsAndOpensAtOnce) {
    serveAll({"2\nFresh\ns\nb\n", "2\nb\n", "2\nc\n", "2\nd\n", "2\ne\n", "2\nf\n"});
    loadAndDownload(MenuSceneOptions{.downloaderEnabled = false});
    category("Latest News");
    EXPECT_THAT(takeLog(), ElementsAre("Content has not been retrieved", "Network Available"));
    // The flag is set by the press itself, before a single request has gone out, so it means the
    // downloads were started and not that they arrived.
    EXPECT_TRUE(news().contentRetrieved);
    EXPECT_THAT(openSubMenus(), ElementsAre(4));
    EXPECT_THAT(sent, IsEmpty());
    frames(14);
    EXPECT_THAT(sent, SizeIs(12));
    EXPECT_EQ(text("Canvas/SubMenus/News/0/Label"), "Fresh");
    category("Latest News");
    EXPECT_THAT(takeLog(), ElementsAre("Content has already been retrieved"));
    frames(14);
    EXPECT_THAT(sent, SizeIs(12));  // content already there: nothing is fetched again
}

TEST_F(MenuManagerTest, BackClosesThePanelAndRunsTheLatestNewsCheckAgain) {
    loadAndDownload(MenuSceneOptions{.downloaderEnabled = false});
    category("Latest News");  // with network: downloads start
    subMenu("1");
    seconds(1.0);
    // Drops the lines of the first press, so the check below sees only what Back logs.
    takeLog();
    menu().ButtonPress_Back();
    EXPECT_FALSE(active("Canvas/Panels/NewsPanel"));
    EXPECT_THAT(openSubMenus(), ElementsAre(4));
    EXPECT_FALSE(active("Canvas/PanelFade"));
    EXPECT_FALSE(active("Canvas/ButtonBack"));
    // The first press set contentRetrieved, so the repeated check takes the other branch and
    // starts nothing.
    EXPECT_THAT(takeLog(), ElementsAre("Content has already been retrieved"));
}

TEST_F(MenuManagerTest, BackSoonAfterASubMenuPressIsFollowedByTheRunningSequence) {
    loadAndDownload();
    category("About Us");
    subMenu("0");
    // Frame 12 of the sequence, before its step at frame 24. Back does not cancel the sequence, so
    // 12 frames later it hides the sub-menu that Back had just reopened.
    seconds(0.2);
    menu().ButtonPress_Back();
    EXPECT_THAT(openSubMenus(), ElementsAre(2));
    EXPECT_FALSE(active("Canvas/ButtonBack"));
    seconds(0.2);
    EXPECT_TRUE(active("Canvas/ButtonBack"));
    EXPECT_THAT(openSubMenus(), IsEmpty());
    EXPECT_FALSE(active("Canvas/PanelFade"));  // Back hid it already; the sequence only hides it again
}

// Counted in frames from the first press, the second press comes at 12, the first sequence's step
// at 24, Close at 30 and the second sequence's step at 36, which shows the Back button again after
// Close. The fade goes at 60 with the first sequence, although the second would hide it only at
// 72.
TEST_F(MenuManagerTest, QuickSubMenuPressesRunTheirSequencesSideBySideAndCloseStopsNeither) {
    loadAndDownload();
    category("Our Services");
    subMenu("0");
    seconds(0.2);
    subMenu("1");
    seconds(0.2);  // the first sequence's step
    EXPECT_TRUE(active("Canvas/ButtonBack"));
    seconds(0.1);
    menu().ButtonPress_Close();
    EXPECT_FALSE(active("Canvas/ButtonBack"));
    EXPECT_TRUE(active("Canvas/PanelFade"));  // Close leaves the fade to the sequences
    frames(5);
    EXPECT_FALSE(active("Canvas/ButtonBack"));
    frames(1);  // 0.4 s after the second press: its own step
    EXPECT_TRUE(active("Canvas/ButtonBack"));
    EXPECT_THAT(openSubMenus(), IsEmpty());
    frames(23);
    EXPECT_TRUE(active("Canvas/PanelFade"));
    frames(1);  // 1.0 s after the first press, not after the second
    EXPECT_FALSE(active("Canvas/PanelFade"));
    EXPECT_THAT(takeLog(), IsEmpty());
}

TEST_F(MenuManagerTest, CloseReturnsToTheMainMenuAndKeepsTheNumbers) {
    loadAndDownload();
    category("Our Services");
    subMenu("2");
    // Lets the sequence run out first, so nothing is left to change the screen after Close.
    seconds(1.0);
    menu().ButtonPress_Close();
    EXPECT_THAT(openSubMenus(), IsEmpty());
    for (const char* hidden : {"Canvas/ButtonBack", "Canvas/BackgroundFade", "Canvas/Panels/S2"}) {
        EXPECT_FALSE(active(hidden)) << hidden;
    }
    EXPECT_TRUE(active("Canvas/Menu_Holder"));
    EXPECT_FALSE(show());
    EXPECT_EQ(menu().menuID, 1);
    EXPECT_EQ(menu().submenuID, 2);
}

TEST_F(MenuManagerTest, LoadArShowsTheLoadingPanelAndLoadsTheArSceneASecondLater) {
    // Stays negative until the AR scene has loaded, which is how the check after 0.9 seconds knows
    // that it has not.
    double loadedAt = -1;
    engine.scenes().setBuilder([](Engine& e, const std::string& name) { return std::make_unique<Scene>(e, name); });
    engine.scenes().onLoaded([&](const std::string& name) {
        if (name == "AR") loadedAt = engine.time();
    });
    loadAndDownload();
    const double pressedAt = engine.time();
    menu().Load_AR();
    EXPECT_TRUE(active("Canvas/LoadingPanel"));
    seconds(0.9);
    EXPECT_LT(loadedAt, 0);
    seconds(0.2);
    // Loading happens on a whole frame, so the time may miss one second by a frame or so.
    EXPECT_NEAR(loadedAt - pressedAt, 1.0, 1.5 * kFrame);
    EXPECT_EQ(scene().name(), "AR");
}

TEST_F(MenuManagerTest, WithNothingSelectedAPressLogsOneLineAndTheSubMenuPressStillFades) {
    loadAndDownload();
    category("About Us");
    scene().select(nullptr);
    engine.guard("press", [this] { menu().Define_ButtonPress_Menu(); });
    // The missing selection is found before anything changes, so the open category stays as it
    // was.
    EXPECT_EQ(menu().menuID, 2);
    EXPECT_THAT(openSubMenus(), ElementsAre(2));
    engine.guard("press", [this] { menu().Define_ButtonPress_SubMenu(); });
    EXPECT_TRUE(active("Canvas/PanelFade"));
    EXPECT_FALSE(active("Canvas/Panels/A0"));
    seconds(0.4);
    EXPECT_TRUE(active("Canvas/ButtonBack"));
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("the selected UI element is not set"),
                                       HasSubstr("the selected UI element is not set")));
}

TEST_F(MenuManagerTest, TooFewSubMenusHideAllAndLogAnIndexError) {
    // Three sub-menus have the indexes 0 to 2, so About Us still opens and Contact Us, number 3,
    // is the first to fall outside.
    loadAndDownload(MenuSceneOptions{.subMenus = 3});
    category("About Us");
    EXPECT_THAT(openSubMenus(), ElementsAre(2));
    category("Contact Us");
    // The sub-menus are hidden before the index is used, so the error leaves none open, not even
    // the previous one.
    EXPECT_THAT(openSubMenus(), IsEmpty());
    EXPECT_FALSE(show() && active("Canvas/SubMenus/Contact"));
    EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("index 3 is out of range for SubMenu_Holder")));
}

TEST_F(MenuManagerTest, AnInitialCategoryOutsideTheMenuShowsNothing) {
    // A name without a phrase keeps this 7, which is no category at all. Unlike a known category
    // whose sub-menu is absent, it shows nothing and logs nothing, yet a sub-menu press still
    // starts the fade.
    loadAndDownload(MenuSceneOptions{.menuID = 7});
    category("no phrase");
    EXPECT_THAT(openSubMenus(), IsEmpty());
    EXPECT_FALSE(show());
    subMenu("0");
    EXPECT_TRUE(active("Canvas/PanelFade"));
    EXPECT_THAT(takeLog(), IsEmpty());
}
