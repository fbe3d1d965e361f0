#include <gtest/gtest.h>

#include <sstream>

#include "app/App.h"
#include "contact/FormSubmit.h"
#include "fixtures/GfxFixture.h"
#include "fixtures/SyntheticInput.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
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

// A long article: its title takes the lines it needs and pushes the rest down; the page
// scrolls under a drag, glides on after the release, springs back from beyond its start,
// and the wheel scrolls it within its ends.
TEST_F(MenuByMouse, ALongArticleIsLaidOutByItsContentAndScrolls) {
    press("Canvas/Menu_Holder/Carousel/ScrollView/Panel/Btn Latest News");
    press("Canvas/SubMenus/SubMenu_LatestNews/Articles/2");
    const std::string page = "Canvas/Panels/LatestNews/NewsPanel/Scroll";
    auto text = [&](const char* name) -> std::string& {
        return menu.find(page + "/Content/" + name)->get<Text>()->text;
    };
    auto rect = [&](const std::string& path) { return menu.find(path)->get<RectTransform>()->worldRect(); };
    text("Title") = "A title long enough to need three lines on the article page of a phone";
    std::string body;
    for (int i = 0; i < 40; ++i) body += "A paragraph of the article that goes on and on. ";
    text("Content") = body;
    input.frame();
    const Rect title = rect(page + "/Content/Title");
    const Rect subHeading = rect(page + "/Content/SubHeading");
    EXPECT_GT(title.height, 150);  // three lines of 56
    EXPECT_LE(subHeading.y + subHeading.height, title.y);
    EXPECT_LE(rect(page + "/Content/Content").y + rect(page + "/Content/Content").height, subHeading.y);

    auto& scroll = *menu.find(page)->get<ScrollRect>();
    const Rect view = rect(page);
    ASSERT_GT(rect(page + "/Content").height, view.height + 500);
    const Vec2 middle{view.x + view.width / 2, view.y + view.height / 2};
    input.drag(middle, {0, 300}, 6);
    const float released = scroll.verticalNormalizedPosition();
    EXPECT_GT(released, 0);
    input.frames(20);
    EXPECT_GT(scroll.verticalNormalizedPosition(), released);  // it glides on
    input.frames(120);
    const float settled = scroll.verticalNormalizedPosition();
    input.frames(10);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), settled);  // and stops

    // Beyond the start it follows less than the pointer, then springs back.
    scroll.scrollBy(0, -100000);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0);
    input.drag(middle, {0, -400}, 8);
    EXPECT_LT(scroll.overshoot().y, 0);
    EXPECT_GT(scroll.overshoot().y, -400);
    input.frames(60);
    EXPECT_NEAR(scroll.overshoot().y, 0, 0.5);

    // The wheel: down scrolls on, never beyond the end.
    SDL_WarpMouseInWindow(window->context().window(), input.at(middle).x, input.at(middle).y);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    input.push(wheel);
    EXPECT_GT(scroll.verticalNormalizedPosition(), 0);
    wheel.wheel.y = -1000;
    input.push(wheel);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1);
}

// A news tile is a button over pictures of its own: held down, they darken as one.
TEST_F(MenuByMouse, AHeldTileShowsItsPressedLook) {
    press("Canvas/Menu_Holder/Carousel/ScrollView/Panel/Btn Latest News");
    const std::string tile = "Canvas/SubMenus/SubMenu_LatestNews/Articles/0";
    const Vec2 caption = SyntheticInput::centre(menu, tile + "/Caption");
    const Vec2 corner{caption.x - 200, caption.y - 60};  // beside the caption's words
    auto brightness = [&] {
        const Pixels p = window->readPixels();
        const auto at = (static_cast<std::size_t>(p.height - 1 - static_cast<int>(corner.y)) * p.width +
                         static_cast<std::size_t>(corner.x)) *
                        4;
        return p.rgba[at] + p.rgba[at + 1] + p.rgba[at + 2];
    };
    const int normal = brightness();
    input.mouse(SDL_MOUSEBUTTONDOWN, caption);
    input.frame();
    EXPECT_LT(brightness(), normal * 9 / 10);
    input.mouse(SDL_MOUSEMOTION, {caption.x, 40});  // let go elsewhere: no press
    input.mouse(SDL_MOUSEBUTTONUP, {caption.x, 40});
    input.frame();
    EXPECT_EQ(brightness(), normal);
}
