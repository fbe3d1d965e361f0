/*
 * Shows the panel first and leaves the wait and the scene load to a coroutine sequence, so the
 * panel is already active during the second before loading starts.
 */
#include "shell/ARSceneManager.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"

namespace velmora {

void ARSceneManager::Load_Menu() {
    need(LoadingPanel, "LoadingPanel").setActive(true);
    startSequence(LoadAR(), "LoadAR");
}

// Named after the menu's own routine, which it mirrors.
Sequence ARSceneManager::LoadAR() {
    co_await seconds(1.0);
    co_await engine().scenes().loadAsync("Menu");
}

void ARSceneManager::describe(TypeBuilder<ARSceneManager>& t) {
    t.field("LoadingPanel", &ARSceneManager::LoadingPanel).action("Load_Menu", &ARSceneManager::Load_Menu);
}

}  // namespace velmora
