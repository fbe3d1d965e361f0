/*
 * Adds the UI component types, from RectTransform to PageDots, to the registry the caller passes
 * in. Each type is given as a template argument, so another one takes its header above and an add
 * call of its own below.
 */
#include "platform/ui/UiComponents.h"

#include "platform/ui/Button.h"
#include "platform/ui/FadeOnEnable.h"
#include "platform/ui/HideObjects.h"
#include "platform/ui/PageDots.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/StackLayout.h"
#include "platform/ui/Widgets.h"

namespace velmora {

void registerUiComponents(ComponentRegistry& registry) {
    registry.add<RectTransform>();
    registry.add<Canvas>();
    registry.add<Text>();
    registry.add<InputField>();
    registry.add<RawImage>();
    registry.add<RoundedCorners>();
    registry.add<ArView>();
    registry.add<Button>();
    registry.add<ScrollRect>();
    registry.add<HideObjects>();
    registry.add<StackLayout>();
    registry.add<FadeOnEnable>();
    registry.add<PageDots>();
}

}  // namespace velmora
