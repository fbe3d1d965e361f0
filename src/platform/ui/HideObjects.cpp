/*
 * Deactivates the listed objects in list order when the `Hide` action runs; nothing here shows
 * them again.
 */
#include "platform/ui/HideObjects.h"

#include "platform/core/SceneObject.h"

namespace velmora {

void HideObjects::Hide() {
    for (SceneObject* o : objects) need(o, "HideObjects.objects").setActive(false);
}

void HideObjects::describe(TypeBuilder<HideObjects>& t) {
    t.field("objects", &HideObjects::objects).action("Hide", &HideObjects::Hide);
}

}  // namespace velmora
