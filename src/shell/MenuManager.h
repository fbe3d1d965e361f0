#pragma once
// The menu scene's controller: opens a category's sub-menu from the main menu, a content
// panel from a sub-menu, goes back and closes, asks the article downloader for news
// before Latest News opens, and starts the change to the AR scene. It only activates
// and deactivates objects the scene owns.
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class AnimationController;
class DownloadArticles;

class MenuManager : public Component {
public:
    // Menu categories, numbered as the sub-menus are.
    enum Category : std::int32_t { AugmentedReality, OurServices, AboutUs, ContactUs, LatestNews };

    SceneObject* PanelFade = nullptr;
    SceneObject* LoadingPanel = nullptr;
    SceneObject* BackgroundFade = nullptr;
    SceneObject* ButtonBack = nullptr;
    SceneObject* Canvas = nullptr;
    SceneObject* Menu_Holder = nullptr;
    std::vector<SceneObject*> SubMenu_Holder;
    std::vector<SceneObject*> PanelHolder_AugmentedReality;
    std::vector<SceneObject*> PanelHolder_OurServices;
    std::vector<SceneObject*> PanelHolder_AboutUs;
    std::vector<SceneObject*> PanelHolder_ContactUs;
    std::vector<SceneObject*> PanelHolder_LatestNews;
    SceneObject* PanelHolder_Error = nullptr;
    DownloadArticles* downloadArticles = nullptr;
    std::int32_t menuID = 0;
    std::int32_t submenuID = 0;
    AnimationController* canvasAnimation = nullptr;

    void Define_ButtonPress_Menu();
    void Define_ButtonPress_SubMenu();
    void ButtonPress_Back();
    void ButtonPress_Close();
    void Load_AR();
    // and the link actions of the menu (MenuManager.cpp, Links.h).

    static void describe(TypeBuilder<MenuManager>& t);

protected:
    void onStart() override;

private:
    void ShowSubMenu();
    void HideSubMenu();
    void ClosePanels();
    void HidePanels();
    void openSubMenu(SceneObject& shown);
    [[nodiscard]] std::vector<SceneObject*>* panelsOf(std::int32_t category);
    Sequence DelayPanelVisibility();
    Sequence LoadAR();
};

}  // namespace velmora
