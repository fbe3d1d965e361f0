#include <gtest/gtest.h>

#include <sstream>

#include "GfxFixture.h"
#include "SyntheticInput.h"
#include "app/App.h"
#include "contact/FormSubmit.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// The app's own Menu scene in a hidden window, driven with the mouse and keyboard the way a
// visitor would.
struct MenuByMouse : ::testing::Test {
    App app{[] {
                AppOptions o;
                o.overrides = {"network.reachability=local"};  // whatever this machine's network
                return o;
            }(),
            App::Mode::Headless, Observers{}};
    Engine& engine = app.engine();
    std::unique_ptr<Window> window = [this] {
        WindowOptions options;
        options.context.visible = false;
        options.renderer.dataDir = app.dataDir();
        return Window::open(options);
    }();
    SyntheticInput input{*window, engine};
    Scene& menu = [this]() -> Scene& {
        engine.scenes().load("Menu");
        input.frames(30);
        return engine.scenes().current();
    }();

    bool shown(const std::string& path) const { return menu.find(path)->activeInHierarchy(); }
    void press(const std::string& path) {
        need(menu.find(path), path).get<Button>()->press();
        input.frames(90);
    }
    FormSubmit& openForm() {
        press("Canvas/Menu_Holder/Carousel/ScrollView/Panel/Btn Contact Us");
        press("Canvas/SubMenus/SubMenu_ContactUs/0");
        FormSubmit* form = nullptr;
        menu.forEachObject([&](SceneObject& o) {
            if (auto* f = o.get<FormSubmit>()) form = f;
        });
        return need(form, "the form");
    }
};

}  // namespace

// Swipe the carousel, tap the category it settles on, open the enquiry form, type into it
// and send it half filled in.
TEST_F(MenuByMouse, SwipeTapTypeAndSend) {
    const std::string strip = "Canvas/Menu_Holder/Carousel/ScrollView/Panel/";
    auto picture = [&](const std::string& button) {
        return menu.find(strip + button + "/Picture")->get<RawImage>()->texture->name();
    };
    ASSERT_EQ(picture("Btn Augmented Reality"), "augmented_reality_selected.png");

    // Three buttons to the left: Contact Us comes onto the marker and is selected.
    input.drag(SyntheticInput::centre(menu, strip + "Btn Augmented Reality"), {-885, 0}, 20);
    input.frames(180);
    EXPECT_EQ(picture("Btn Contact Us"), "contact_us_selected.png");
    EXPECT_EQ(picture("Btn Augmented Reality"), "augmented_reality_normal.png");

    input.click(SyntheticInput::centre(menu, strip + "Btn Contact Us"));
    input.frames(60);
    ASSERT_TRUE(menu.find("Canvas/SubMenus/SubMenu_ContactUs")->activeInHierarchy());
    input.click(SyntheticInput::centre(menu, "Canvas/SubMenus/SubMenu_ContactUs/0"));
    input.frames(90);

    FormSubmit* form = nullptr;
    menu.forEachObject([&](SceneObject& o) {
        if (auto* f = o.get<FormSubmit>()) form = f;
    });
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->NameInput->isActiveAndEnabled()) << "the form is not on screen";
    input.click(SyntheticInput::centre(menu, form->NameInput->object().path()));
    input.type("Ada Lovelace");
    EXPECT_EQ(form->NameInput->text, "Ada Lovelace");
    EXPECT_EQ(form->EmailInput->text, "");

    input.click(SyntheticInput::centre(menu, form->buttonSend->object().path()));
    const Text* status = form->InfoMessage;
    EXPECT_EQ(status->text, "<color=#ff0000ff>Email is missing! Message is missing!</color>");
    EXPECT_TRUE(form->buttonSend->interactable);
}

// Escape is the phone's Back: it first puts the keyboard away, then goes up one level at a
// time through the visible Back and Close, and quits at the main menu.
TEST_F(MenuByMouse, EscapeGoesBackOneLevelAtATime) {
    FormSubmit& form = openForm();
    input.click(SyntheticInput::centre(menu, form.NameInput->object().path()));
    ASSERT_EQ(window->input().focused(), form.NameInput);

    input.key(SDLK_ESCAPE);
    EXPECT_EQ(window->input().focused(), nullptr);
    EXPECT_TRUE(shown("Canvas/ButtonBack"));

    input.key(SDLK_ESCAPE);
    input.frame();
    EXPECT_FALSE(form.object().activeInHierarchy());
    EXPECT_TRUE(shown("Canvas/SubMenus/SubMenu_ContactUs"));

    input.key(SDLK_ESCAPE);
    input.frame();
    EXPECT_FALSE(shown("Canvas/SubMenus/SubMenu_ContactUs"));
    EXPECT_TRUE(window->pumpEvents(engine));

    input.key(SDLK_ESCAPE);
    EXPECT_FALSE(window->pumpEvents(engine));
}
