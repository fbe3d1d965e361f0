/*
 * Runs the menu as two steps driven by the pressed button: its name sets menuID, which picks the
 * sub-menu, and its number sets submenuID, which picks the panel in that category's list. menuID
 * stays set while a panel is open, and that is how Back finds the sub-menu to return to. Latest
 * News differs: its sub-menu opens only after the article downloader has been asked, and the error
 * panel may open in its place. Timed changes, the panel fade and the move to the AR scene, run as
 * sequences.
 */
#include "shell/MenuManager.h"

#include <array>
#include <string_view>

#include "news/DownloadArticles.h"
#include "news/PressedButton.h"
#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"
#include "shell/Links.h"

namespace velmora {

namespace {

// Tested in this order; the first phrase the pressed button's name contains wins.
constexpr std::array<std::string_view, 5> kCategoryPhrases{"Augmented Reality", "Our Services", "About Us",
                                                           "Contact Us", "Latest News"};

// Puts the list's name and the index into the message, so a bad scene entry can be found.
SceneObject& entry(const std::vector<SceneObject*>& list, long long index, std::string_view what) {
    return need(at(list, index, what), std::string(what) + " entry " + std::to_string(index));
}

void setAllActive(const std::vector<SceneObject*>& list, bool active, std::string_view what) {
    for (std::size_t i = 0; i < list.size(); ++i) entry(list, static_cast<long long>(i), what).setActive(active);
}

}  // namespace

void MenuManager::onStart() {
    need(Menu_Holder, "Menu_Holder").setActive(true);
    // Neither lookup is tested here; each pointer goes through need where it is used.
    downloadArticles = object().get<DownloadArticles>();
    canvasAnimation = need(Canvas, "Canvas").findInTree<AnimationController>();
}

// When no phrase matches, menuID keeps its value and that category's sub-menu opens again.
void MenuManager::Define_ButtonPress_Menu() {
    const std::string& name = pressedButtonName(*this);
    for (std::size_t i = 0; i < kCategoryPhrases.size(); ++i) {
        if (name.find(kCategoryPhrases[i]) != std::string::npos) {
            // The phrase's position is the category number, so the phrases must stay in the order
            // of Category: "Contact Us" is at 3, which is ContactUs.
            menuID = static_cast<std::int32_t>(i);
            break;
        }
    }
    ShowSubMenu();
}

// Shared by the sub-menus and the error panel, so both get the same animation and background fade.
void MenuManager::openSubMenu(SceneObject& shown) {
    shown.setActive(true);
    need(canvasAnimation, "canvasAnimation").setBool("Show", true);
    need(BackgroundFade, "BackgroundFade").setActive(true);
}

// Hides every sub-menu first, so that one at most is left showing. A menuID outside the categories
// then opens nothing.
void MenuManager::ShowSubMenu() {
    HideSubMenu();
    if (menuID >= AugmentedReality && menuID <= ContactUs) {
        openSubMenu(entry(SubMenu_Holder, menuID, "SubMenu_Holder"));
    } else if (menuID == LatestNews) {
        DownloadArticles& news = need(downloadArticles, "downloadArticles");
        // Articles already fetched are shown without asking the downloader again.
        if (news.contentRetrieved) {
            openSubMenu(entry(SubMenu_Holder, LatestNews, "SubMenu_Holder"));
            log("Content has already been retrieved");
            return;
        }
        log("Content has not been retrieved");
        // Must run before noInternet is read, since the branch below relies on the outcome of this
        // check.
        news.Verify_GetContent();
        if (news.noInternet) {
            // This panel is not reached through SubMenu_Holder, so HideSubMenu does not close it;
            // ClosePanels does.
            openSubMenu(need(PanelHolder_Error, "PanelHolder_Error"));
        } else {
            news.GetContent();
            // Opens straight after the request, without testing how it went.
            openSubMenu(entry(SubMenu_Holder, LatestNews, "SubMenu_Holder"));
        }
    }
}

void MenuManager::HideSubMenu() { setAllActive(SubMenu_Holder, false, "SubMenu_Holder"); }

// Null means the category has no list to index: Latest News, which the caller handles itself, or a
// number outside the enum.
std::vector<SceneObject*>* MenuManager::panelsOf(std::int32_t category) {
    switch (category) {
        case AugmentedReality:
            return &PanelHolder_AugmentedReality;
        case OurServices:
            return &PanelHolder_OurServices;
        case AboutUs:
            return &PanelHolder_AboutUs;
        case ContactUs:
            return &PanelHolder_ContactUs;
        default:
            return nullptr;
    }
}

// Opens the panel at once, while the sub-menu stays active until the sequence hides it. With
// menuID 1 and button number 2 it activates PanelHolder_OurServices[2].
void MenuManager::Define_ButtonPress_SubMenu() {
    need(PanelFade, "PanelFade").setActive(true);
    startSequence(DelayPanelVisibility(), "DelayPanelVisibility");
    submenuID = pressedButtonNumber(*this);
    if (menuID == LatestNews) {
        // Which article shows is the downloader's own reading of the button.
        entry(PanelHolder_LatestNews, 0, "PanelHolder_LatestNews").setActive(true);
    } else if (auto* panels = panelsOf(menuID)) {
        entry(*panels, submenuID, "the panels of category " + std::to_string(menuID)).setActive(true);
    }
}

// Counted from the press, the sub-menu gives way to the back button at 0.4 seconds, and the fade
// goes at 0.4 + 0.6 = 1.0 seconds.
Sequence MenuManager::DelayPanelVisibility() {
    co_await seconds(0.4);
    need(ButtonBack, "ButtonBack").setActive(true);
    HideSubMenu();
    co_await seconds(0.6);
    need(PanelFade, "PanelFade").setActive(false);
}

// Closes the panels of all categories, so it need not know which one is open. It leaves menuID
// alone.
void MenuManager::ClosePanels() {
    setAllActive(PanelHolder_AugmentedReality, false, "PanelHolder_AugmentedReality");
    setAllActive(PanelHolder_OurServices, false, "PanelHolder_OurServices");
    setAllActive(PanelHolder_AboutUs, false, "PanelHolder_AboutUs");
    setAllActive(PanelHolder_ContactUs, false, "PanelHolder_ContactUs");
    setAllActive(PanelHolder_LatestNews, false, "PanelHolder_LatestNews");
    need(PanelHolder_Error, "PanelHolder_Error").setActive(false);
}

void MenuManager::HidePanels() {
    // Must come before ShowSubMenu: for Latest News that call may open the error panel, which
    // ClosePanels would close again.
    ClosePanels();
    // Works from the menuID of the last main-menu press; for Latest News without fetched articles
    // it asks the downloader again.
    ShowSubMenu();
    need(ButtonBack, "ButtonBack").setActive(false);
    need(PanelFade, "PanelFade").setActive(false);
}

// The fade is shown and hidden again within this call, so no frame draws it.
void MenuManager::ButtonPress_Back() {
    need(PanelFade, "PanelFade").setActive(true);
    HidePanels();
}

// Clears sub-menus, panels, back button and background fade whatever is open, so it serves a
// sub-menu, a panel and the error panel alike.
void MenuManager::ButtonPress_Close() {
    HideSubMenu();
    need(ButtonBack, "ButtonBack").setActive(false);
    need(BackgroundFade, "BackgroundFade").setActive(false);
    ClosePanels();
    need(canvasAnimation, "canvasAnimation").setBool("Show", false);
}

void MenuManager::Load_AR() {
    need(LoadingPanel, "LoadingPanel").setActive(true);
    startSequence(LoadAR(), "LoadAR");
}

Sequence MenuManager::LoadAR() {
    // Leaves the loading panel up for a second before the load begins.
    co_await seconds(1.0);
    co_await engine().scenes().loadAsync("AR");
}


void MenuManager::describe(TypeBuilder<MenuManager>& t) {
    t.field("PanelFade", &MenuManager::PanelFade)
        .field("LoadingPanel", &MenuManager::LoadingPanel)
        .field("BackgroundFade", &MenuManager::BackgroundFade)
        .field("ButtonBack", &MenuManager::ButtonBack)
        .field("Canvas", &MenuManager::Canvas)
        .field("Menu_Holder", &MenuManager::Menu_Holder)
        .field("SubMenu_Holder", &MenuManager::SubMenu_Holder)
        .field("PanelHolder_AugmentedReality", &MenuManager::PanelHolder_AugmentedReality)
        .field("PanelHolder_OurServices", &MenuManager::PanelHolder_OurServices)
        .field("PanelHolder_AboutUs", &MenuManager::PanelHolder_AboutUs)
        .field("PanelHolder_ContactUs", &MenuManager::PanelHolder_ContactUs)
        .field("PanelHolder_LatestNews", &MenuManager::PanelHolder_LatestNews)
        .field("PanelHolder_Error", &MenuManager::PanelHolder_Error)
        .field("menuID", &MenuManager::menuID)
        .shows("submenuID", &MenuManager::submenuID)
        .shows("downloadArticles", &MenuManager::downloadArticles)
        .shows("canvasAnimation", &MenuManager::canvasAnimation)
        .action("Define_ButtonPress_Menu", &MenuManager::Define_ButtonPress_Menu)
        .action("Define_ButtonPress_SubMenu", &MenuManager::Define_ButtonPress_SubMenu)
        .action("ButtonPress_Back", &MenuManager::ButtonPress_Back)
        .action("ButtonPress_Close", &MenuManager::ButtonPress_Close)
        .action("Load_AR", &MenuManager::Load_AR);
    static constexpr NamedLink kLinks[] = {
        {"LaunchContact", {"links.company_website", "https", "/Contact-Us.html"}},
        {"LaunchWebsite", {"links.company_website", "https", "/pages.php?p=posts&sub=find"}},
        {"LaunchEmail", {"links.sales_mailbox"}},
        {"LaunchCall", {"links.company_telephone"}},
        {"Download_ImagePack", {"links.trigger_pack_host", "http", "/VelmoraAR/TriggerPack.pdf"}},
        {"SocialMedia_Facebook", {"links.facebook_page"}},
        {"SocialMedia_Twitter", {"links.twitter_profile_menu"}},
        {"SocialMedia_YouTube", {"links.youtube_channel"}},
        {"SocialMedia_GooglePlus", {"links.googleplus_page"}},
        {"SocialMedia_LinkedIn", {"links.linkedin_page"}},
    };
    addLinkActions<MenuManager>(t, kLinks);
}

}  // namespace velmora
