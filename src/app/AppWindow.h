// What the app's window needs from the app, the same on the desktop and in the page: where
// its data lies, the camera's view and field of view, the printed pieces' titles, where
// tracking changes go, and content made and put in the GL without holding up a frame. Each
// host adds what only it has (its fonts, its keyboard, its threads).
#pragma once

#include "app/App.h"
#include "platform/gfx/Window.h"

namespace velmora {

[[nodiscard]] WindowOptions appWindowOptions(App& app);

}  // namespace velmora
