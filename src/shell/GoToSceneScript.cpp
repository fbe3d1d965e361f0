/*
 * Passes the index from the binding straight to the scene manager and registers that call as an
 * action.
 */
#include "shell/GoToSceneScript.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneManager.h"

namespace velmora {

void GoToSceneScript::GoToScene(int SceneNum) { engine().scenes().loadByIndex(SceneNum); }

void GoToSceneScript::describe(TypeBuilder<GoToSceneScript>& t) { t.action("GoToScene", &GoToSceneScript::GoToScene); }

}  // namespace velmora
