/*
 * Repaints the five category buttons after each glide step and at release, from the minButtonNum
 * that the strip's frame step last worked out. Button j takes its pictures from list j, so bttn,
 * the picture lists and the menu categories must share one order.
 */
#include "shell/ScrollRectSnap1.h"

#include <array>

#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

constexpr int kCategories = 5;

}  // namespace

void ScrollRectSnap1::CheckState() {
    const int selected = minButtonNum;
    // A strip with more than five buttons can select index 5 or above; the pictures then stay as
    // they were.
    if (selected < 0 || selected >= kCategories) return;
    const std::array<const std::vector<TexturePtr>*, kCategories> pictures{&imgAugmentedReality, &imgServices,
                                                                           &imgAboutUs, &imgContactUs, &imgLatestNews};
    // Each button's picture is looked up when first needed, in the order the steps use it.
    std::array<RawImage*, kCategories> found{};
    auto pictureOf = [&](int j) -> RawImage& {
        if (found[j] == nullptr) {
            const Button& button = need(at(bttn, j, "bttn"), "bttn entry");
            found[j] = button.object().findInTree<RawImage>();
            if (found[j] == nullptr) throw Error(button.object().path() + " has no RawImage");
        }
        return *found[j];
    };
    RawImage& chosen = pictureOf(selected);
    // With button 2 selected, it gets imgAboutUs[1] and plain white, and the other four get
    // element 0 of their own lists and the tint.
    chosen.texture = at(*pictures[selected], 1, "selected picture");
    chosen.color = Color{1, 1, 1, 1};
    for (int j = 0; j < kCategories; ++j) {
        if (j != selected) pictureOf(j).texture = at(*pictures[j], 0, "normal picture");
    }
    const Color tint = blueTint.toFloat();
    for (int j = 0; j < kCategories; ++j) {
        if (j != selected) pictureOf(j).color = tint;
    }
}

void ScrollRectSnap1::describe(TypeBuilder<ScrollRectSnap1>& t) {
    describeReferences(t);
    t.field("imgAugmentedReality", &ScrollRectSnap1::imgAugmentedReality)
        .field("imgServices", &ScrollRectSnap1::imgServices)
        .field("imgAboutUs", &ScrollRectSnap1::imgAboutUs)
        .field("imgContactUs", &ScrollRectSnap1::imgContactUs)
        .field("imgLatestNews", &ScrollRectSnap1::imgLatestNews)
        .field("blueTint", &ScrollRectSnap1::blueTint);
    describeState(t);
}

}  // namespace velmora
